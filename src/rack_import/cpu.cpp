/*
 * Runs an op program against the source and destination databases one step at a time. StartNextOp
 * loads the next op's row keys and, for area ops, a reader over its read areas and a writer over
 * its write areas; RunStep then feeds one row per call to the op's body and commits or discards
 * that row's writes. An op whose table yields no rows still takes one step. Once op_index reaches
 * op_count every step reports kFinished, and boost::any cast errors are rethrown naming the op and
 * row.
 */
#include "rack_import/cpu.h"

#include <boost/any.hpp>

#include <exception>
#include <stdexcept>
#include <string>

namespace TCPRD9i {

namespace {
[[noreturn]] void ThrowMissingBody(int32_t index, const OpDescriptor& op) {
  throw std::runtime_error("TCPRD9i::Cpu::next_step() - op " + std::to_string(index) + " (" +
                           (op.name.empty() ? std::string("unnamed") : op.name) +
                           ") has no body in this build; the rack session cannot be converted");
}
}  // namespace

Cpu::Cpu(IOManager source, IOManager destination, const OpDescriptor* program, int32_t op_count) {
  cx_.program = program;
  cx_.op_count = op_count;
  cx_.source = std::move(source);
  cx_.destination = std::move(destination);
}

// Sums CountRows over each op's table and key.
int64_t Cpu::step_count() {
  int64_t count = 0;
  for (int32_t i = 0; i < cx_.op_count; ++i)
    count += cx_.source.CountRows(cx_.program[i].table, cx_.program[i].key);
  return count;
}

void Cpu::StartNextOp() {
  // The index moves first, so after the last op it equals op_count and no program entry is read.
  ++cx_.op_index;
  if (cx_.op_index >= cx_.op_count) return;
  const OpDescriptor& op = cx_.program[cx_.op_index];
  OpCx& ocx = cx_.op_context;
  // Keys and reader use the same key and order, so the reader's rows line up with row_ids.
  cx_.row_ids = cx_.source.SelectKeys(op.table, op.key, op.order);
  cx_.row_index = 0;
  ocx.row_counter = 0;
  ocx.op = &op;
  if (op.IsAreaOp()) {
    ocx.reader = cx_.source.CreateAreaViewR(op.read_areas, op.key, op.order);
    // With no write areas the writer stays invalid, which RunStep checks before committing.
    ocx.writer = op.write_areas.empty() ? AreaViewW() : cx_.destination.CreateAreaViewW(op.write_areas);
  } else {
    ocx.reader = AreaViewR();
    ocx.writer = AreaViewW();
  }
}

int32_t Cpu::next_step() {
  try {
    return RunStep();
  } catch (const boost::bad_any_cast&) {
    // The cast's own text names no table, row or value; say where it failed.
    std::string where = "TCPRD9i::Cpu::next_step() - op " + std::to_string(cx_.op_index);
    // The index can lie outside the program, so it is checked before the program is read.
    if (cx_.op_index >= 0 && cx_.op_index < cx_.op_count) {
      const OpDescriptor& op = cx_.program[cx_.op_index];
      if (!op.name.empty()) where += " (" + op.name + ")";
      if (op.IsAreaOp() && static_cast<size_t>(cx_.row_index) < cx_.row_ids.size())
        where += ", row id " + std::to_string(cx_.op_context.row_id) + " of table " + op.table;
    }
    std::throw_with_nested(std::runtime_error(
        where + ": a value the op reads is NULL or of another type than it needs; the rack session cannot be "
                "converted"));
  }
}

int32_t Cpu::RunStep() {
  // A new op starts only once the current one's rows are used up; on the first call row_ids is
  // empty.
  if (static_cast<size_t>(cx_.row_index) >= cx_.row_ids.size() && cx_.op_index < cx_.op_count)
    StartNextOp();
  if (cx_.op_index >= cx_.op_count) return kFinished;

  const OpDescriptor& op = cx_.program[cx_.op_index];
  OpCx& ocx = cx_.op_context;
  const bool has_row = static_cast<size_t>(cx_.row_index) < cx_.row_ids.size();
  if (has_row) ocx.row_id = cx_.row_ids[static_cast<size_t>(cx_.row_index)];
  ocx.flags = 0;

  if (has_row) {
    if (!op.HasBody()) ThrowMissingBody(cx_.op_index, op);
    // A per-row body takes precedence; whole is given the full context instead of the op context.
    if (op.per_row)
      op.per_row(ocx);
    else
      op.whole(cx_);
    // An op without write areas has nothing to commit or discard.
    if (ocx.writer.IsValid()) {
      // A body sets kDropRow to throw away this row's writes.
      if (ocx.flags & OpCx::kDropRow)
        ocx.writer.Discard();
      else
        ocx.writer.Commit(false);
    }
    // The reader moves in step with row_index, so both point at the same row.
    ocx.reader.Next();
    ++cx_.row_index;
    return kStepDone;
  }
  // The next call starts the next op.
  if (op.IsAreaOp()) return kStepDone;  // an area op whose table has no rows

  // An op that is not an area op and has no rows runs its whole body once.
  if (!op.whole) ThrowMissingBody(cx_.op_index, op);
  op.whole(cx_);
  return kStepDone;
}

ConversionNotes Cpu::take_notes() {
  // The list is cleared after the move because a moved-from vector's contents are unspecified.
  ConversionNotes notes = std::move(cx_.op_context.notes);
  cx_.op_context.notes.clear();
  return notes;
}

}  // namespace TCPRD9i
