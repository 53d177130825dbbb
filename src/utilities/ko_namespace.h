// The utility library is compiled once per deliverable, each copy in its own
// namespace, so the two shared libraries never bind to each other's copy.
// KO_UTIL_API marks what the library exports; the build hides everything
// else, and a version script cannot re-export what the compiler hid.
#pragma once

#ifndef KO_UTIL_NS
#define KO_UTIL_NS koKorvoV13_3_0_349
#endif

#define KO_UTIL_API __attribute__((visibility("default")))
