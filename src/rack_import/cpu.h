// The interpreter of the rack-to-mixer program. Each step does one row of an
// area op or one whole op, so progress moves row by row. Ops share the id
// maps and the named variables of the context.
#pragma once

#include "rack_import/conversion_task.h"
#include "rack_import/dbio/io_manager.h"
#include "rack_import/id_maps.h"
#include "rack_import/op_descriptor.h"

#include <cstdint>
#include <vector>

namespace TCPRD9i {

// The context of per-row ops; every op reaches it through CpuCx too.
struct OpCx {
  enum : uint32_t {
    kHasNote = 2,         // set by ops that add a note; not read by the interpreter
    kDropRow = 0x10000,   // the writer's cells are discarded instead of committed
  };

  const OpDescriptor* op = nullptr;
  int64_t row_id = 0;
  AreaViewR reader;  // positioned on the current row; empty for whole ops
  AreaViewW writer;  // its cells become one destination row; empty for whole ops
  IdMaps id_maps;
  Blackboard variables;
  int64_t row_counter = 0;  // reset when an op starts
  uint32_t flags = 0;       // cleared before every row and whole op
  ConversionNotes notes;

  // Copies the reader's cells into the writer's by position, then sets the
  // writer's primary key to the driving table's id map allocation of row_id.
  void CopyRowAndMapKey();
};

// The context of whole ops and of per-row ops of kind C.
struct CpuCx {
  const OpDescriptor* program = nullptr;
  int32_t op_count = 0;
  int32_t op_index = -1;
  OpCx op_context;
  IOManager source;
  IOManager destination;
  std::vector<int64_t> row_ids;
  int32_t row_index = 0;
};

class Cpu : public ConversionTask {
 public:
  Cpu(IOManager source, IOManager destination, const OpDescriptor* program, int32_t op_count);

  // Rows of the driving tables of every area op (non-NULL keys).
  int64_t step_count() override;
  // 0 after a row or a whole op; 1 once the last op is done. A value of the
  // wrong type (NULL included) fails as a runtime error that names the op and
  // row, with the cast's exception nested.
  int32_t next_step() override;
  ConversionNotes take_notes() override;

  CpuCx& context() { return cx_; }

 private:
  void StartNextOp();
  int32_t RunStep();
  CpuCx cx_;
};

}  // namespace TCPRD9i
