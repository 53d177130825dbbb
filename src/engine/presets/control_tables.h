// Tables translating between mixer controls and preset parameter ids: the
// console table (3.1 and console 3.2 forms) and the 3.2 table. Each holds the
// rows the conversions reach; a control outside them fails its load or save.
#pragma once

#include <cstdint>

#include "engine/presets/control_id.h"

namespace PresetConverter {

enum class ControlTable { kConsole, k3_2 };

// Parameter id of the first row naming the control; -1 when none does.
int32_t ParameterIdOfControl(ControlTable table, const ControlId& id);

// ControlId of the first row with the parameter id; false when none has it.
bool ControlOfParameterId(ControlTable table, int32_t parameter_id, ControlId& id);

}  // namespace PresetConverter
