// The four built-in presets the added monitor aux chainers start with: the
// channel preset of the chainer and the filter, dynamics and equaliser
// presets of its three channel-strip plug-ins.
#pragma once

#include <string>

namespace Converter_3_8 {

// One line of XML (declaration, 3-space layout folded onto one line). Its
// Parameters lists hold 667 tokens: the known values at their positions and
// "*" elsewhere, so later steps that rewrite a position still find it.
const std::string& MonitorChannelPreset();
const std::string& MonitorFilterPreset();
const std::string& MonitorDynamicsPreset();
const std::string& MonitorEqualiserPreset();

}  // namespace Converter_3_8
