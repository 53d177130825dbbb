// Test-only steps that change nothing but the version in `info`, registered
// in a registry of the test's own (never the library's), so the manager can
// be driven through whole chains before every real step exists.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/steps/step_registry.h"

namespace ko_test {

// What the fake steps did, in order: "up 18", "down 18", "weight 18".
std::vector<std::string>& FakeStepLog();
// Chain indexes whose body fails with an SQL error.
std::set<int>& FakeStepsThatFail();
// Chain indexes whose body leaves a row that references nothing (the step
// frame runs with foreign keys off, as real steps do): only a check of the
// finished file can find it.
std::set<int>& FakeStepsThatDangle();
// SQL a step's body runs after it stamped its version, by chain index.
std::map<int, std::string>& FakeStepsAfterwards();

// The chain table's versions of chain index 0 to 21.
StepVersions ChainVersions(int chain_index);

// A registry holding fakes at the given chain indexes.
StepRegistry FakeRegistry(const std::vector<int>& chain_indexes);
// Every index from `first` to `last`.
std::vector<int> IndexRange(int first, int last);

}  // namespace ko_test
