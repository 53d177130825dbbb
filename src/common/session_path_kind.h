// Why a path cannot be a conversion's source or target, asked of the path
// alone (stat), before anything opens it: opening a FIFO or a device waits
// for a writer that may never come, and a folder is no session.
#pragma once

#include <string>

#include "platform/port.h"

namespace session_path_kind {

enum class Role { kSource, kTarget };

// Empty when `path` names a regular file or nothing; a missing path is left
// to whoever opens or creates it, which names it.
std::string WhyNotAFile(const std::string& path, Role role);
// The same for what an opening found: empty for a regular file or nothing.
std::string WhyNotAFile(ko_port::FileKind kind, Role role);

}  // namespace session_path_kind
