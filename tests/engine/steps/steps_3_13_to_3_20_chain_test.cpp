// Steps 3.13 and 3.14, and 3.17 to 3.20, run by the real library through its
// exports, as a host runs them: both directions, progress after every step,
// the finishing sequence on the result, and the source file left untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/qlr_exports.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

const char kAppId[] = "com.korvo.mixer.pavane";

using ko_test::FerruleLibrary;

typedef std::vector<std::pair<uint64_t, uint64_t>> ProgressCalls;

bool RecordProgress(void* user, uint64_t completed, uint64_t total) {
  static_cast<ProgressCalls*>(user)->push_back({completed, total});
  return true;
}

// Converts `source` into `target` through the exports; checks success,
// progress calls (1..steps of steps) and that the source kept its bytes.
void Convert(const FerruleLibrary& ferrule, const std::string& source, const std::string& target,
             int major, int minor, uint64_t steps) {
  const std::string source_bytes = ko_test::ReadFileBytes(source);
  ProgressCalls calls;
  ferrule.set_progress(&RecordProgress, &calls);
  const uint8_t result = ferrule.convert(source.c_str(), target.c_str(), kAppId, major, minor);
  int code = 1;
  const char* text = nullptr;
  ferrule.last_error(&code, &text);
  ferrule.set_progress(nullptr, nullptr);
  ASSERT_EQ(result, 1) << (text ? text : "");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, nullptr);
  ProgressCalls expected;
  for (uint64_t done = 1; done <= steps; ++done) expected.push_back({done, steps});
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(ko_test::ReadFileBytes(source), source_bytes);
}

// What finishing leaves: checks pass, counts match their references, the
// reference-count triggers of a session without internal_routes.
void ExpectFinished(sqlite3* db) {
  ExpectIntact(db);
  EXPECT_EQ(One(db, "SELECT count(*) FROM plugin_preset p WHERE ref_count != "
                    "(SELECT count(*) FROM snapshot_plugin WHERE preset_id=p.id)"),
            "0");
  EXPECT_EQ(One(db, "SELECT count(*) FROM iom_chunks c WHERE ref_count != "
                    "(SELECT count(*) FROM snapshot_iom WHERE iom_chunk_id=c.id)"),
            "0");
  EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name"),
            (std::vector<std::string>{"delete_snapshot_iom_trigger", "delete_snapshot_plugin_trigger",
                                      "insert_snapshot_iom_trigger", "insert_snapshot_plugin_trigger",
                                      "update_snapshot_iom_trigger", "update_snapshot_plugin_trigger"}));
}

// A downgrade to 3.12 or 3.16 learns the target's revision and patch from
// the step that ends there (3.12 or 3.16). The library is built from the
// same sources as this program, so this program's registry tells whether it
// holds that step; without it the request must be refused untouched.
bool ExpectRefusedWithout(const FerruleLibrary& ferrule, int chain_index, const std::string& source,
                          const std::string& target, int major, int minor) {
  if (StepRegistry::Global().Has(chain_index)) return false;
  const std::string source_bytes = ko_test::ReadFileBytes(source);
  EXPECT_EQ(ferrule.convert(source.c_str(), target.c_str(), kAppId, major, minor), 0);
  int code = 0;
  const char* text = nullptr;
  ferrule.last_error(&code, &text);
  EXPECT_EQ(code, -1);
  EXPECT_STREQ(text, "Cannot convert session - requested conversion is not supported");
  EXPECT_EQ(ko_test::ReadFileBytes(source), source_bytes);
  EXPECT_FALSE(std::filesystem::exists(target));
  return true;
}

TEST(Steps_3_13_to_3_20_Chain, From_3_12_To_3_14_AndBack) {
  const FerruleLibrary& ferrule = ko_test::Ferrule();
  ASSERT_TRUE(ferrule.convert && ferrule.last_error && ferrule.set_progress) << ferrule.load_error;
  const std::string folder = ko_test::ScratchDir();
  const std::string source = SessionFromFixture("steps_3_12_tables.sql", folder + "/show_3_12.db");
  const std::string up = folder + "/show_3_14.db";
  const std::string down = folder + "/show_3_12_again.db";

  ASSERT_NO_FATAL_FAILURE(Convert(ferrule, source, up, 3, 14, 2));
  {
    Db db(up);
    EXPECT_EQ(Version(db.get()), "3.14.0.1");
    ExpectFinished(db.get());
    EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_table_info('snapshot') WHERE name='sync_tempo'"), "1");
    EXPECT_EQ(One(db.get(), "SELECT tss_buffer_mode FROM mixer_settings"), "2");
    EXPECT_EQ(One(db.get(), "SELECT count(*) FROM routes"), "5");
    EXPECT_FALSE(HasTable(db.get(), "file_history"));
  }

  if (ExpectRefusedWithout(ferrule, 13, up, down, 3, 12)) return;
  ASSERT_NO_FATAL_FAILURE(Convert(ferrule, up, down, 3, 12, 2));
  Db original(source);
  Db db(down);
  EXPECT_EQ(Version(db.get()), "3.12.0.1");
  ExpectFinished(db.get());
  // Back where it started, but for the routes the upgrade removed and the
  // sample rate the downgrade sets.
  const std::set<std::string> changed = {"info", "routes", "mixer_settings"};
  EXPECT_EQ(Dump(db.get(), changed), Dump(original.get(), changed));
  EXPECT_EQ(One(db.get(), "SELECT sample_rate, processing_buffer_size FROM mixer_settings"), "48000|160");
}

TEST(Steps_3_13_to_3_20_Chain, From_3_16_To_3_20_AndBack) {
  const FerruleLibrary& ferrule = ko_test::Ferrule();
  ASSERT_TRUE(ferrule.convert && ferrule.last_error && ferrule.set_progress) << ferrule.load_error;
  const std::string folder = ko_test::ScratchDir();
  const std::string source = SessionFromFixture("session_3_16.sql", folder + "/show_3_16.db");
  const std::string up = folder + "/show_3_20.db";
  const std::string down = folder + "/show_3_16_again.db";

  std::string states, assignments;
  {
    Db db(source);
    states = One(db.get(), "SELECT count(*) FROM snapshot_plugin");
    assignments = One(db.get(), "SELECT count(*) FROM snapshot_assignment");
  }
  ASSERT_NO_FATAL_FAILURE(Convert(ferrule, source, up, 3, 20, 4));
  {
    Db db(up);
    EXPECT_EQ(Version(db.get()), "3.20.0.6");
    ExpectFinished(db.get());
    EXPECT_EQ(One(db.get(), "SELECT count(*) FROM snapshot_plugin"), states);
    EXPECT_EQ(One(db.get(), "SELECT count(*) FROM tss_processing_group"), "4");
    const std::vector<std::string> history = Rows(db.get(), "SELECT event, description FROM file_history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].rfind("CONVERTER|Session upgrade from [3.16.0.2] to [3.20.0.6] by Converter built on ", 0),
              0u)
        << history[0];
  }

  if (ExpectRefusedWithout(ferrule, 17, up, down, 3, 16)) return;
  ASSERT_NO_FATAL_FAILURE(Convert(ferrule, up, down, 3, 16, 4));
  Db original(source);
  Db db(down);
  EXPECT_EQ(Version(db.get()), "3.16.0.2");
  ExpectFinished(db.get());
  EXPECT_FALSE(HasTable(db.get(), "file_history"));
  EXPECT_FALSE(HasTable(db.get(), "tss_processing_group"));
  EXPECT_EQ(One(db.get(), "SELECT lock_remote FROM mixer_settings"), "0");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM device"), "5");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM snapshot_assignment"), assignments);
  // Step 3.20's downgrade writes an index of the 3.19 form that sessions taken
  // up the chain never had; the rest is the user's data as it was, but for
  // the settings and servers the 3.19 downgrade drops.
  Exec(db.get(), "DROP INDEX idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id");
  const std::set<std::string> changed = {"info", "mixer_settings", "device", "device_channel_info"};
  EXPECT_EQ(Dump(db.get(), changed), Dump(original.get(), changed));
}

}  // namespace
}  // namespace steps_late_test
