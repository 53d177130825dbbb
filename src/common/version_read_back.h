// The last look at a finished session before it replaces its target: the
// application and version it says it is, in the row of `info` with id 0
// that every step stamps. A session of another version reported as a
// success is worse than a failure: the host would open it as the one asked
// for.
#pragma once

#include <string>

namespace version_read_back {

// Whether the application id a session holds names the requested one.
using SameApplication = bool (*)(const std::string& requested, const std::string& found);

// Reads row 0 of `info` (application_type, schema_version_major and _minor)
// of the closed session file `finished` in one query, read-only, and throws
// std::runtime_error naming `target` unless it is `application` (as
// `same_application` judges) at major.minor. Nothing is written.
void RefuseUnlessReadsBackAs(const std::string& finished, const std::string& target,
                             const std::string& application, int major, int minor,
                             SameApplication same_application);

}  // namespace version_read_back
