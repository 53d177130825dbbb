#include "rack_import/convert_prd9i.h"

#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/template_3_2/template_script.h"

namespace TCPRD9i {

struct ConvertPRD9i::Impl {
  IOManager source;
  IOManager destination;
  std::shared_ptr<Cpu> cpu;
  int32_t state = 0;
};

ConvertPRD9i::ConvertPRD9i(const std::string& rack_database_path,
                           const std::string& destination_path)
    : ConvertPRD9i(rack_database_path, destination_path, OpProgram().data(),
                   static_cast<int32_t>(OpProgram().size())) {}

ConvertPRD9i::ConvertPRD9i(const std::string& rack_database_path,
                           const std::string& destination_path, const OpDescriptor* program,
                           int32_t op_count)
    : impl_(std::make_shared<Impl>()) {
  // The version stamp is requested only once the last op has committed, so a
  // destination left by a failure never reads as a finished 3.2 session.
  impl_->destination = IOManager(destination_path, IOManager::kRecreate, false);
  impl_->source = IOManager(rack_database_path, IOManager::kReadOnly, false);
  impl_->cpu = std::make_shared<Cpu>(impl_->source, impl_->destination, program, op_count);
}

ConvertPRD9i::~ConvertPRD9i() = default;

int64_t ConvertPRD9i::step_count() { return impl_->cpu->step_count() + 1; }

int32_t ConvertPRD9i::next_step() {
  try {
    if (impl_->state == 0) {
      // One transaction for the whole script, where statement by statement
      // every row was a durable write of its own. Should the script fail,
      // the commit below keeps the statements that ran, as before.
      impl_->destination.BeginTransaction();
      impl_->destination.ExecuteSQL(MixerSessionTemplateScript());
      impl_->destination.CommitTransaction();
      impl_->state = 1;
      return kStepDone;
    }
    const int32_t flags = impl_->cpu->next_step();
    if (flags & kFinished) impl_->destination.SetVersionStamp(true);
    return flags;
  } catch (...) {
    // Keep what the ops wrote so far, but never let a failing commit (no
    // transaction open, say) replace the error that stopped the stage.
    try {
      impl_->destination.CommitTransaction();
    } catch (...) {
    }
    throw;
  }
}

ConversionNotes ConvertPRD9i::take_notes() {
  if (impl_->state == 0) return ConversionNotes();
  return impl_->cpu->take_notes();
}

}  // namespace TCPRD9i
