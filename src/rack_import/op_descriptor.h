// One op of the rack-to-mixer program: what its reader selects from the rack
// database, what its writer's cells write to the mixer session, and the
// function that does the work, per row of a driving table or once in all.
#pragma once

#include "rack_import/area_shape.h"

#include <functional>
#include <string>

namespace TCPRD9i {

struct CpuCx;
struct OpCx;

using RowFunction = std::function<void(OpCx&)>;
using WholeFunction = std::function<void(CpuCx&)>;

struct OpDescriptor {
  enum Kind { kRow, kRowWhole, kWhole };

  // Kind R: a per-row function over an area op.
  static OpDescriptor Row(AreaShapes read, AreaShapes write, std::string table, std::string key,
                          RowFunction function, std::string order = std::string());
  // Kind C: a whole-op function called once per row of an area op.
  static OpDescriptor RowWhole(AreaShapes read, AreaShapes write, std::string table,
                               std::string key, WholeFunction function);
  // Kind W: a whole op, run once.
  static OpDescriptor Whole(WholeFunction function);

  Kind kind() const { return op_kind; }
  bool IsAreaOp() const { return !key.empty(); }
  // True when the function its kind calls is present.
  bool HasBody() const;

  Kind op_kind = kWhole;
  AreaShapes read_areas;
  AreaShapes write_areas;
  std::string table;
  std::string key;
  RowFunction per_row;
  WholeFunction whole;
  std::string order;  // ORDER BY text for the driving table; empty means the key
  std::string name;   // what the op does, for messages
};

}  // namespace TCPRD9i
