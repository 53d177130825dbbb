/*
 * Keeps two arrays indexed alike: the constant entries with each step's version key and name, and
 * a mutable array of bodies that KO_LEGACY_STEP fills by name from each step's file.
 * register_conversion_steps copies the entries that have a body into a context; it must run after
 * the static initialisers, or the bodies are still null and the steps absent.
 */
#include "legacy/step_table.h"

#include <cstring>

namespace gimbal {
namespace {

// Each key lists from major, from minor, to major, to minor, matching its name: {2, 0, 2, 1} is
// Upgrade_2_0_to_2_1.
constexpr std::array<StepEntry, kLegacyStepCount> kEntries = {{
    {{1, 3, 2, 12}, "Upgrade_1_3_to_2_12"},
    {{2, 12, 1, 3}, "Downgrade_2_12_to_1_3"},
    {{2, 0, 2, 1}, "Upgrade_2_0_to_2_1"},
    {{2, 1, 2, 2}, "Upgrade_2_1_to_2_2"},
    {{2, 2, 2, 3}, "Upgrade_2_2_to_2_3"},
    {{2, 3, 2, 4}, "Upgrade_2_3_to_2_4"},
    {{2, 4, 2, 5}, "Upgrade_2_4_to_2_5"},
    {{2, 5, 2, 6}, "Upgrade_2_5_to_2_6"},
    {{2, 6, 2, 7}, "Upgrade_2_6_to_2_7"},
    {{2, 7, 2, 8}, "Upgrade_2_7_to_2_8"},
    {{2, 8, 2, 9}, "Upgrade_2_8_to_2_9"},
    {{2, 9, 2, 10}, "Upgrade_2_9_to_2_10"},
    {{2, 10, 2, 11}, "Upgrade_2_10_to_2_11"},
    {{2, 11, 2, 12}, "Upgrade_2_11_to_2_12"},
    {{2, 12, 2, 13}, "Upgrade_2_12_to_2_13"},
    {{2, 13, 2, 14}, "Upgrade_2_13_to_2_14"},
    {{2, 14, 2, 15}, "Upgrade_2_14_to_2_15"},
    {{2, 15, 2, 16}, "Upgrade_2_15_to_2_16"},
    {{2, 16, 2, 17}, "Upgrade_2_16_to_2_17"},
    {{2, 17, 2, 18}, "Upgrade_2_17_to_2_18"},
    {{2, 18, 2, 17}, "Downgrade_2_18_to_2_17"},
    {{2, 17, 2, 16}, "Downgrade_2_17_to_2_16"},
    {{2, 16, 2, 15}, "Downgrade_2_16_to_2_15"},
    {{2, 15, 2, 14}, "Downgrade_2_15_to_2_14"},
    {{2, 14, 2, 13}, "Downgrade_2_14_to_2_13"},
    {{2, 13, 2, 12}, "Downgrade_2_13_to_2_12"},
}};

// Bodies by entry position; filled by static initialisers before any call,
// read-only afterwards.
std::array<StepBody, kLegacyStepCount>& Bodies() {
  // A function-local static is built on first use, so registrations from other files' initialisers
  // find it whatever order those initialisers run in.
  static std::array<StepBody, kLegacyStepCount> bodies{};
  return bodies;
}

}  // namespace

const std::array<StepEntry, kLegacyStepCount>& legacy_step_entries() { return kEntries; }

namespace {
// Linear scan with an exact, case-sensitive strcmp; a null name gives -1 like an unknown one.
int EntryIndex(const char* name) {
  if (!name) return -1;
  for (std::size_t i = 0; i < kEntries.size(); ++i)
    if (std::strcmp(kEntries[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}
}  // namespace

bool register_step_body(const char* name, StepBody body) {
  const int i = EntryIndex(name);
  if (i < 0) return false;
  Bodies()[i] = body;
  return true;
}

StepBody registered_step_body(const char* name) {
  const int i = EntryIndex(name);
  return i < 0 ? nullptr : Bodies()[i];
}

void register_conversion_steps(ConversionContext& context) {
  // Cleared first, so a context reused across calls keeps no step whose body is now null.
  context.steps.clear();
  const auto& bodies = Bodies();
  for (std::size_t i = 0; i < kEntries.size(); ++i)
    if (bodies[i]) context.steps.emplace(kEntries[i].key, bodies[i]);
}

}  // namespace gimbal
