// The frame every schema step runs its two directions in, so a step writes
// only its body:
//   PRAGMA foreign_keys=OFF; BEGIN; drop views; body; create views; END;
//   PRAGMA foreign_keys=ON.
// A statement-layer failure inside the transaction rolls it back and passes
// on; any other failure passes on and the manager's close discards the open
// transaction. Foreign keys are switched back on however the frame is left.
//
//   void CConverter_3_N::Upgrade() {
//     RunStepFrame(*this, [&](StepFrame& frame) {
//       ...body...
//       UpdateVersion(kHigh, DB_MIxer34);
//     });
//   }
#pragma once

#include <functional>

#include "engine/steps/converter_base.h"

class StepFrame {
 public:
  enum ForeignKeys {
    kForeignKeysOff,   // the usual frame
    kForeignKeysKept,  // no pragmas: deletes inside the body cascade
  };

  StepFrame(CConverterBase& step, ForeignKeys foreign_keys = kForeignKeysOff);

  void Run(const std::function<void(StepFrame&)>& body);

  // Commits the work so far, runs `outside` with no transaction open, and
  // begins a new transaction (e.g. to change the journal mode).
  void RunOutsideTransaction(const std::function<void()>& outside);

  // The mid-step commit: END; foreign_keys=ON; BEGIN; deletes that rely on
  // ON DELETE CASCADE; END; foreign_keys=OFF; BEGIN. Work before it stays in
  // the file should the step fail later.
  void CommitWithCascadingDeletes(const std::function<void()>& deletes);

 private:
  CConverterBase& step_;
  ForeignKeys foreign_keys_;
};

// StepFrame(step, foreign_keys).Run(body).
void RunStepFrame(CConverterBase& step, const std::function<void(StepFrame&)>& body,
                  StepFrame::ForeignKeys foreign_keys = StepFrame::kForeignKeysOff);
