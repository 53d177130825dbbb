/*
 * Keeps the process-wide list of step factories. KO_REGISTER_STEP calls Add on Global, which
 * appends without checking for duplicates, and Steps hands back a copy sorted by chain index.
 */
#include "engine/steps/step_registry.h"

#include <algorithm>

StepRegistry& StepRegistry::Global() {
  // Built on first use: registrations run from other files' static
  // initialisers, in no particular order.
  static StepRegistry registry;
  return registry;
}

bool StepRegistry::Add(int chain_index, StepFactory factory, const char* class_name) {
  steps_.push_back(StepRegistration{chain_index, factory, class_name});
  return true;
}

std::vector<StepRegistration> StepRegistry::Steps() const {
  std::vector<StepRegistration> sorted = steps_;
  // stable_sort keeps entries that share a chain index in the order Add received them.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const StepRegistration& a, const StepRegistration& b) {
                     return a.chain_index < b.chain_index;
                   });
  return sorted;
}

bool StepRegistry::Has(int chain_index) const {
  for (const StepRegistration& s : steps_) {
    if (s.chain_index == chain_index) return true;
  }
  return false;
}
