// The row copy that several ops share: the source row lands in the
// destination cells by position and the destination key comes from the
// driving table's id map.
#include "rack_import/cpu.h"

#include <algorithm>

namespace TCPRD9i {

void OpCx::CopyRowAndMapKey() {
  const size_t count = std::min(reader.NumCells(), writer.NumCells());
  for (size_t i = 0; i < count; ++i) writer.CellAt(i).value = reader.CellAt(i).value;
  const int64_t new_id = id_maps[op->table].Allocate(row_id);
  writer[writer.Areas().front().table][writer.PrimaryKey()].value = CellValue(new_id);
}

}  // namespace TCPRD9i
