// The mixer session template of schema 3.2 that the rack import creates its
// destination from: the whole schema, the lookup rows and a template session
// of 156 chainers with their plugs, reserved snapshots and presets. Its
// `info` row reads 3.1 until the destination is stamped 3.2 on close.
#pragma once

#include <string>

namespace TCPRD9i {

// The whole script, one text, built once.
const std::string& MixerSessionTemplateScript();

}  // namespace TCPRD9i
