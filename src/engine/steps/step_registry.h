// Steps register themselves from their own .cpp, so the manager's chain holds
// exactly the steps that are built in:
//
//   KO_REGISTER_STEP(CConverter_3_17, 18);
//
// The class needs a constructor (mixer_session::SqliteConection*,
// ISessionInfo*). Chain indexes: legacy step 0, rack-to-mixer step 1, step
// 3.N is N+1.
#pragma once

#include <string>
#include <vector>

#include "engine/steps/converter_base.h"

typedef CConverterBase* (*StepFactory)(mixer_session::SqliteConection* connection,
                                       ISessionInfo* session_info);

struct StepRegistration {
  int chain_index;
  StepFactory factory;
  const char* class_name;
};

class StepRegistry {
 public:
  // The registry the library's steps add themselves to.
  static StepRegistry& Global();

  // Always true (usable as a static initialiser's value).
  bool Add(int chain_index, StepFactory factory, const char* class_name);
  // Ordered by chain index; duplicates are kept so the manager can refuse them.
  std::vector<StepRegistration> Steps() const;
  bool Has(int chain_index) const;

 private:
  std::vector<StepRegistration> steps_;
};

#define KO_STEP_CONCAT_INNER(a, b) a##b
#define KO_STEP_CONCAT(a, b) KO_STEP_CONCAT_INNER(a, b)

#define KO_REGISTER_STEP(ClassName, chain_index)                                              \
  namespace {                                                                                 \
  CConverterBase* KO_STEP_CONCAT(ko_make_step_, ClassName)(                                   \
      mixer_session::SqliteConection * connection, ISessionInfo * session_info) {             \
    return new ClassName(connection, session_info);                                           \
  }                                                                                           \
  const bool KO_STEP_CONCAT(ko_step_registered_, ClassName) = StepRegistry::Global().Add(     \
      (chain_index), &KO_STEP_CONCAT(ko_make_step_, ClassName), #ClassName);                  \
  }                                                                                           \
  static_assert(true, "")
