/*
 * Maps control ids to preset parameter ids and back by a linear scan of one of two fixed tables.
 * Both lookups share Scan, which stops at the first row its predicate accepts, so on a duplicate
 * key the earlier row wins.
 */
#include "engine/presets/control_tables.h"

#include <iterator>

namespace PresetConverter {
namespace {

struct ControlRow {
  ControlId id;
  int32_t parameter_id;
};

const ControlRow kConsoleTable[] = {
    {{7, -1, -1, 11}, 428},
};

const ControlRow k3_2Table[] = {
    {{0, -1, -1, 10}, 25},  {{7, -1, -1, 11}, 443},  {{10, -1, -1, 5}, 602}, {{10, -1, -1, 6}, 597},
    {{10, -1, -1, 7}, 598}, {{10, -1, -1, 8}, 599}, {{18, -1, -1, -1}, 601},
};

template <typename F>
bool Scan(ControlTable table, F match) {
  // Any table value other than kConsole selects the 3.2 rows.
  const ControlRow* begin = table == ControlTable::kConsole ? std::begin(kConsoleTable) : std::begin(k3_2Table);
  const ControlRow* end = table == ControlTable::kConsole ? std::end(kConsoleTable) : std::end(k3_2Table);
  for (const ControlRow* row = begin; row != end; ++row)
    if (match(*row)) return true;
  return false;
}

}  // namespace

int32_t ParameterIdOfControl(ControlTable table, const ControlId& id) {
  int32_t found = -1;
  // The lambda writes found only on a match, so -1 survives when no row names the control.
  Scan(table, [&](const ControlRow& row) {
    if (row.id != id) return false;
    found = row.parameter_id;
    return true;
  });
  return found;
}

bool ControlOfParameterId(ControlTable table, int32_t parameter_id, ControlId& id) {
  return Scan(table, [&](const ControlRow& row) {
    if (row.parameter_id != parameter_id) return false;
    id = row.id;
    return true;
  });
}

}  // namespace PresetConverter
