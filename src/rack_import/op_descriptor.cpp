/*
 * Factories for the three op kinds. Each factory fills only the fields its kind uses and leaves
 * the rest at their defaults, so a Whole op keeps an empty key and IsAreaOp is false for it.
 */
#include "rack_import/op_descriptor.h"

namespace TCPRD9i {

OpDescriptor OpDescriptor::Row(AreaShapes read, AreaShapes write, std::string table,
                               std::string key, RowFunction function, std::string order) {
  OpDescriptor op;
  op.read_areas = std::move(read);
  op.write_areas = std::move(write);
  op.table = std::move(table);
  op.key = std::move(key);
  op.op_kind = kRow;
  op.per_row = std::move(function);
  op.order = std::move(order);
  return op;
}

OpDescriptor OpDescriptor::RowWhole(AreaShapes read, AreaShapes write, std::string table,
                                    std::string key, WholeFunction function) {
  OpDescriptor op;
  op.read_areas = std::move(read);
  op.write_areas = std::move(write);
  op.table = std::move(table);
  op.key = std::move(key);
  op.op_kind = kRowWhole;
  op.whole = std::move(function);
  return op;
}

OpDescriptor OpDescriptor::Whole(WholeFunction function) {
  OpDescriptor op;
  op.op_kind = kWhole;
  op.whole = std::move(function);
  return op;
}

// A kRow op needs per_row; kRowWhole and kWhole ops both run through whole. So a Row op that
// carries only a whole function still counts as having no body.
bool OpDescriptor::HasBody() const {
  return op_kind == kRow ? static_cast<bool>(per_row) : static_cast<bool>(whole);
}

}  // namespace TCPRD9i
