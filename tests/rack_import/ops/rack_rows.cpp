/*
 * Turns RackRow values into INSERT statements for the rack table; RacksSql chains several default
 * racks that differ only in id, number and name. Every statement writes -1 for side_chain_channel
 * and side_chain_type, and 1 for active.
 */
#include "rack_rows.h"

namespace op_family_test {

std::string RackSql(const RackRow& r) {
  auto n = [](int64_t v) { return std::to_string(v); };
  return "INSERT INTO rack (id, number, name, group_number, mode, in_channel, out_channel, recall_safe, "
         "num_inputs, num_outputs, input_stem_format, output_stem_format, side_chain_channel, "
         "side_chain_type, active) VALUES (" +
         n(r.id) + ", " + n(r.number) + ", '" + r.name + "', " + n(r.group_number) + ", " + n(r.mode) +
         ", " + n(r.in_channel) + ", " + n(r.out_channel) + ", " + n(r.recall_safe) + ", " +
         n(r.num_inputs) + ", " + n(r.num_outputs) + ", " + n(r.input_stem_format) + ", " +
         n(r.output_stem_format) + ", -1, -1, 1);";
}

// Each rack keeps RackRow's other defaults, for example mode 2 and two inputs and outputs.
std::string RacksSql(int count) {
  std::string sql;
  for (int i = 0; i < count; ++i) {
    RackRow rack;
    rack.id = i;
    rack.number = i;
    rack.name = "Rack " + std::to_string(i);
    sql += RackSql(rack);
  }
  return sql;
}

}  // namespace op_family_test
