// The fixed program of 33 ops that turns a rack database 1.5 into a mixer
// session. The areas are fixed here; the op bodies live in ops/ and register
// themselves by op index, so an op whose body has not been built is known
// before anything is converted.
#pragma once

#include "rack_import/op_descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TCPRD9i {

constexpr int32_t kOpCount = 33;

// The program, built on first use (after every body has registered).
const std::vector<OpDescriptor>& OpProgram();

// Indexes of the ops whose body is missing; empty when the program is complete.
std::vector<int32_t> MissingOpBodies();
// "op 1 (devices), op 2 (...)" for messages.
std::string DescribeOps(const std::vector<int32_t>& indexes);

// "hp_1_plug_id" to "hp_12_plug_id": the hot plug-in columns of a snapshot's
// row in snapshot_hot_plugins.
const std::vector<std::string>& HotPluginColumnNames();
// Throws for a number tc_session::IsHotPluginNumber refuses, naming `plug`
// (its rack, slot and name) and the number; `function` starts the message.
[[noreturn]] void RefuseHotPluginNumber(const char* function, const std::string& plug, int64_t number);

// Registration of op bodies, from the body's own file at load time.
struct OpBodyRegistrar {
  OpBodyRegistrar(int32_t op_index, RowFunction function);
  OpBodyRegistrar(int32_t op_index, WholeFunction function);
};

// Registers a body for its own lifetime and restores the previous state
// after (tests that stand in for bodies not built yet). Not for use while a
// conversion runs: the program is rebuilt on the next OpProgram().
class ScopedOpBody {
 public:
  ScopedOpBody(int32_t op_index, RowFunction function);
  ScopedOpBody(int32_t op_index, WholeFunction function);
  ~ScopedOpBody();
  ScopedOpBody(const ScopedOpBody&) = delete;
  ScopedOpBody& operator=(const ScopedOpBody&) = delete;

 private:
  int32_t op_index_;
  bool is_row_;
  RowFunction previous_row_;
  WholeFunction previous_whole_;
};

}  // namespace TCPRD9i

#define KO_OP_CONCAT_INNER(a, b) a##b
#define KO_OP_CONCAT(a, b) KO_OP_CONCAT_INNER(a, b)
// KO_REGISTER_ROW_OP(9, OpCopyRacks): a per-row body (OpCx&) for an op of kind R.
#define KO_REGISTER_ROW_OP(op_index, function)                                            \
  static const ::TCPRD9i::OpBodyRegistrar KO_OP_CONCAT(ko_op_body_, __LINE__)(          \
      op_index, ::TCPRD9i::RowFunction(function))
// KO_REGISTER_WHOLE_OP(7, OpSuperCopyConnections): a body (CpuCx&) for an op of kind C or W.
#define KO_REGISTER_WHOLE_OP(op_index, function)                                          \
  static const ::TCPRD9i::OpBodyRegistrar KO_OP_CONCAT(ko_op_body_, __LINE__)(          \
      op_index, ::TCPRD9i::WholeFunction(function))
