// SQL rows of the rack tables for the op tests.
#pragma once

#include <cstdint>
#include <string>

namespace op_family_test {

struct RackRow {
  int64_t id = 0;
  int64_t number = 0;
  std::string name = "rack";
  int64_t mode = 2;
  int64_t in_channel = -1;
  int64_t out_channel = -1;
  int64_t recall_safe = 0;
  int64_t num_inputs = 2;
  int64_t num_outputs = 2;
  int64_t input_stem_format = 101;
  int64_t output_stem_format = 101;
  int64_t group_number = -1;
};

// "INSERT INTO rack ...;" for one rack.
std::string RackSql(const RackRow& rack);
// Racks with ids and numbers 0 to count - 1, named "Rack n".
std::string RacksSql(int count);

}  // namespace op_family_test
