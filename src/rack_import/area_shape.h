// One area of an op: a table and the columns its cells carry, and for every
// area after the first the column pair that joins it to the area before it.
#pragma once

#include <string>
#include <vector>

namespace TCPRD9i {

struct AreaShape {
  std::string table;
  std::vector<std::string> columns;
  std::string join_column;    // column of the previous area's table; empty for the first area
  std::string joined_column;  // column of this area's table that must equal the join column
};

using AreaShapes = std::vector<AreaShape>;

}  // namespace TCPRD9i
