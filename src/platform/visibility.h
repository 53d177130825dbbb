// Symbol export for the two shared libraries (__declspec(dllexport)). Both
// are built with hidden visibility; only what carries KO_EXPORT, and what the
// library's version script then names, leaves the .so.
#pragma once

#define KO_EXPORT __attribute__((visibility("default")))
#define KO_EXTERN_C_EXPORT extern "C" KO_EXPORT
