/*
 * Supplies fake conversion steps for manager tests. Each chain index from 0 to 21 maps through a
 * compile-time factory table to a step whose body only stamps that index's version from the chain
 * table. Process-wide containers log what the steps did and let a test choose which indexes fail,
 * leave a dangling row or run extra SQL. FakeRegistry puts factories for the chosen indexes into a
 * fresh registry; index 0 is a file-copying legacy step and index 1 always throws. The containers
 * are function-local statics, so their contents carry over from one test to the next unless a test
 * clears them.
 */
#include "engine/manager/fake_chain.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "engine/steps/step_frame.h"

namespace ko_test {

// FakeStep and FakeLegacyStep append to this log, and nothing in this file ever clears it.
std::vector<std::string>& FakeStepLog() {
  static std::vector<std::string> log;
  return log;
}

std::set<int>& FakeStepsThatFail() {
  static std::set<int> failing;
  return failing;
}

std::set<int>& FakeStepsThatDangle() {
  static std::set<int> dangling;
  return dangling;
}

std::map<int, std::string>& FakeStepsAfterwards() {
  static std::map<int, std::string> statements;
  return statements;
}

StepVersions ChainVersions(int chain_index) {
  static const StepVersions kTable[] = {
      {{1, 3, 0, 0}, {2, 18, 0, 0}},   {{1, 0, 0, 0}, {3, 2, 0, 0}},
      {{2, 18, 0, 0}, {3, 1, 0, 0}},   {{3, 1, 0, 0}, {3, 2, 0, 0}},
      {{3, 2, 0, 0}, {3, 3, 0, 0}},    {{3, 3, 0, 0}, {3, 4, 0, 0}},
      {{3, 4, 0, 0}, {3, 5, 0, 0}},    {{3, 5, 0, 0}, {3, 6, 0, 0}},
      {{3, 6, 0, 0}, {3, 7, 0, 0}},    {{3, 7, 0, 0}, {3, 8, 0, 0}},
      {{3, 8, 0, 0}, {3, 9, 0, 0}},    {{3, 9, 0, 0}, {3, 10, 0, 0}},
      {{3, 10, 0, 0}, {3, 11, 0, 0}},  {{3, 11, 0, 0}, {3, 12, 0, 1}},
      {{3, 12, 0, 1}, {3, 13, 0, 1}},  {{3, 13, 0, 1}, {3, 14, 0, 1}},
      {{3, 14, 0, 1}, {3, 15, 0, 3}},  {{3, 15, 0, 3}, {3, 16, 0, 2}},
      {{3, 16, 0, 2}, {3, 17, 0, 0}},  {{3, 17, 0, 0}, {3, 18, 0, 1}},
      {{3, 18, 0, 1}, {3, 19, 0, 4}},  {{3, 19, 0, 4}, {3, 20, 0, 6}},
  };
  return kTable[chain_index];
}

namespace {

class FakeStep : public CConverterBase {
 public:
  FakeStep(mixer_session::SqliteConection* c, ISessionInfo* s, int index)
      : CConverterBase(c, s), index_(index) {}
  int GetChainIndex() override { return index_; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override { return ChainVersions(index_); }
  // Logs every query so a test can see when the manager weighs the chain; every fake weighs 1, so
  // steps count equally.
  int GetProgressWeight() override {
    FakeStepLog().push_back("weight " + std::to_string(index_));
    return 1;
  }
  void Upgrade() override { Body(true); }
  void Downgrade() override { Body(false); }

 private:
  void Body(bool up) {
    if (index_ == 1) throw std::runtime_error("fake rack step cannot run");
    FakeStepLog().push_back((up ? "up " : "down ") + std::to_string(index_));
    const bool dangle = FakeStepsThatDangle().count(index_) != 0;
    RunStepFrame(*this, [&](StepFrame&) {
      const StepVersions v = GetVersions();
      // Steps up to 3.3 keep the two-part version of the oldest layout.
      UpdateVersion(up ? v.high : v.low, index_ <= 4 ? DB_Orca : DB_MIxer34);
      const auto afterwards = FakeStepsAfterwards().find(index_);
      if (afterwards != FakeStepsAfterwards().end())
        mixer_session::exec_statement(db(), afterwards->second);
      if (FakeStepsThatFail().count(index_))
        mixer_session::exec_statement(db(), "UPDATE no_such_table SET x = 1");
      // The child row points at parent id 5, which has no parent row; the insert succeeds only
      // because the frame runs with foreign keys off.
      if (dangle) {
        mixer_session::exec_statement(db(), "CREATE TABLE dangling_parent (id integer PRIMARY KEY)");
        mixer_session::exec_statement(
            db(), "CREATE TABLE dangling_child (parent integer REFERENCES dangling_parent (id))");
        mixer_session::exec_statement(db(), "INSERT INTO dangling_child VALUES (5)");
      }
    });
  }
  int index_;
};

// Works on files as the legacy step does: up, it writes the target from the
// source itself; down, it rewrites the target in place, which the manager
// must have closed. Either way the target stays the working file the manager
// created (a file put in its place is refused), and it leaves a trigger the
// manager must drop on reopening.
class FakeLegacyStep : public FakeStep {
 public:
  using FakeStep::FakeStep;
  // Copies the source over the target, then writes 2.18, the high version of chain index 0.
  void Upgrade() override {
    const ConversionRequest* r = GetSessionInfo()->GetConversionRequest();
    std::filesystem::copy_file(r->source.path, r->target.path,
                               std::filesystem::copy_options::overwrite_existing);
    Rewrite(r->target.path, 2, 18);
    FakeStepLog().push_back("legacy up");
  }
  // Logs whether the manager's connection is still open, so a test can check that the manager
  // closed the target first.
  void Downgrade() override {
    const ConversionRequest* r = GetSessionInfo()->GetConversionRequest();
    FakeStepLog().push_back(GetConnection()->is_open() ? "legacy down, target still open"
                                                       : "legacy down");
    const std::string temp = r->target.path + ".tmp";
    std::filesystem::copy_file(r->target.path, temp);
    std::filesystem::copy_file(temp, r->target.path,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(temp);
    Rewrite(r->target.path, r->target.version.major, r->target.version.minor);
  }

 private:
  // Uses its own connection, updates every info row and adds the trigger in a single exec, and
  // closes the handle before throwing so it is released either way.
  static void Rewrite(const std::string& path, int major, int minor) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string sql = "UPDATE info SET schema_version_major=" + std::to_string(major) +
                            ", schema_version_minor=" + std::to_string(minor) +
                            "; CREATE TRIGGER legacy_trigger AFTER INSERT ON snapshot BEGIN "
                            "SELECT 1; END;";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("fake legacy step could not rewrite " + path);
  }
};

template <int N>
CConverterBase* MakeFake(mixer_session::SqliteConection* c, ISessionInfo* s) {
  if (N == 0) return new FakeLegacyStep(c, s, N);
  return new FakeStep(c, s, N);
}

// Expands to one function pointer per N in pack order. Because FactoryFor lists 0 to 21 in order,
// the array position equals the chain index, and index must stay in that range.
template <int... N>
struct FactoryTable {
  static StepFactory Get(int index) {
    static const StepFactory kFactories[] = {&MakeFake<N>...};
    return kFactories[index];
  }
};

StepFactory FactoryFor(int index) {
  return FactoryTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                      21>::Get(index);
}

}  // namespace

StepRegistry FakeRegistry(const std::vector<int>& chain_indexes) {
  StepRegistry registry;
  // Every fake is registered under the same name; the factory alone decides which class is built.
  for (int index : chain_indexes) registry.Add(index, FactoryFor(index), "FakeStep");
  return registry;
}

// Inclusive at both ends: IndexRange(2, 4) gives {2, 3, 4}, and first > last gives an empty
// vector.
std::vector<int> IndexRange(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i) out.push_back(i);
  return out;
}

}  // namespace ko_test
