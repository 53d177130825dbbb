/*
 * Turns a path's kind, found by ko_port::KindOf or given by the caller, into the message that
 * refuses it as a source or target, or into an empty string when it may be used.
 */
#include "common/session_path_kind.h"

#include "platform/port.h"

namespace session_path_kind {

std::string WhyNotAFile(const std::string& path, Role role) {
  return WhyNotAFile(ko_port::KindOf(path), role);
}

std::string WhyNotAFile(ko_port::FileKind kind, Role role) {
  const bool source = role == Role::kSource;
  if (kind == ko_port::FileKind::kDirectory)
    return source ? "Cannot read session - the source path names a folder"
                  : "Cannot convert session - the target path names a folder";
  if (kind == ko_port::FileKind::kOther)
    return source ? "Cannot read session - the source path names something other than a regular "
                    "file (a FIFO, device or socket)"
                  : "Cannot convert session - the target path names something other than a "
                    "regular file";
  // Any kind besides a folder or kOther, such as a regular file, gets no reason.
  return std::string();
}

}  // namespace session_path_kind
