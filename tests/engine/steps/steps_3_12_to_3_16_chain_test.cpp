// Steps 3.12, 3.15 and 3.16 inside the whole chain: a full 3.2 session (the
// rack import's template, stamped as a console session) carried one step at
// a time up to 3.20 and down to 2.18 with SQLite's own checks after every
// step, and the same trip through QLR_ConvertSession (and back up from 2.18).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/steps/step_registry.h"
#include "engine/steps/steps_3_12_to_3_16_support.h"
#include "fixtures/template_session.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                      const char* target_app_id, int target_major, int target_minor);
extern "C" void QLR_GetLastError(int* code, const char** text);

namespace {

using namespace steps_mid_test;

std::string Text(const SchemaVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.revision) + "." + std::to_string(v.patch);
}

// Runs the registered step of `chain_index` in one direction, as the manager
// would (its own connection, triggers dropped), and checks the file.
void RunStep(const std::string& path, int chain_index, bool upgrade) {
  SCOPED_TRACE("chain index " + std::to_string(chain_index) + (upgrade ? " up" : " down"));
  OpenSession session(path);
  mixer_session::drop_all_triggers(session.connection);
  FakeSessionInfo info(eOrcaAppType);
  StepFactory factory = nullptr;
  for (const StepRegistration& r : StepRegistry::Global().Steps())
    if (r.chain_index == chain_index) factory = r.factory;
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<CConverterBase> step(factory(&session.connection, &info));
  const StepVersions versions = step->GetVersions();
  try {
    step->Convert(upgrade);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  const SchemaVersion& reached = upgrade ? versions.high : versions.low;
  if (reached.major == 3 && reached.minor >= 4) {
    EXPECT_EQ(Version(session.db()), Text(reached));
  }
  ExpectIntact(session.db());
  EXPECT_TRUE(ForeignKeysOn(session.db()));
}

// The chain from 2.18 to 3.20 needs steps 3.1 to 3.20 (chain indexes 2 to
// 21); until all are built in, the chain tests say so as skipped.
bool ChainBuiltIn() {
  for (int index = 2; index <= 21; ++index)
    if (!StepRegistry::Global().Has(index)) return false;
  return true;
}
#define KO_NEEDS_WHOLE_CHAIN() \
  if (!ChainBuiltIn()) GTEST_SKIP() << "a step between 3.1 and 3.20 is not built in yet"

// One conversion through the export; fails the test with the last error.
void Convert(const std::string& from, const std::string& to, int major, int minor) {
  const uint8_t ok = QLR_ConvertSession(from.c_str(), to.c_str(), "com.korvo.mixer.orca", major, minor);
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  ASSERT_EQ(ok, 1) << to << ": " << (text ? text : "");
}

TEST(Steps_3_12_to_3_16_Chain, TemplateSessionUpTo3_20AndDownTo2_18) {
  KO_NEEDS_WHOLE_CHAIN();
  const std::string path = ko_test::ScratchDir() + "/template.db";
  ASSERT_TRUE(ko_test::CreateTemplateSession(path, true));
  for (int index = 4; index <= 21; ++index) {
    RunStep(path, index, true);
    if (HasFatalFailure()) return;
    if (index == 13) {
      OpenSession session(path);
      // The template's 16 latency groups and 8 mute groups, now objects.
      EXPECT_EQ(One(session.db(), "SELECT count(*) FROM latency_group"), "16");
      EXPECT_EQ(One(session.db(), "SELECT count(*) FROM snapshot_mute_group WHERE snapshot_id=-1"), "8");
      EXPECT_EQ(One(session.db(), "SELECT count(*) FROM chainer WHERE obj_id IN (SELECT id FROM "
                                  "object WHERE obj_type IN (13, 21))"),
                "0");
    }
  }
  for (int index = 21; index >= 2; --index) {
    RunStep(path, index, false);
    if (HasFatalFailure()) return;
  }
  OpenSession session(path);
  EXPECT_EQ(One(session.db(), "SELECT schema_version_major || '.' || schema_version_minor FROM info"), "2.18");
}

TEST(Steps_3_12_to_3_16_Chain, TemplateSessionThroughTheExport) {
  KO_NEEDS_WHOLE_CHAIN();
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/template.db";
  ASSERT_TRUE(ko_test::CreateTemplateSession(source, true));
  const struct {
    std::string from, to;
    int major, minor;
    const char* version;
  } trips[] = {
      {source, dir + "/at_3_20.db", 3, 20, "3.20.0.6"},
      {dir + "/at_3_20.db", dir + "/at_3_11.db", 3, 11, "3.11.0.0"},
      {dir + "/at_3_11.db", dir + "/at_3_16.db", 3, 16, "3.16.0.2"},
      {dir + "/at_3_16.db", dir + "/at_2_18.db", 2, 18, "2.18"},
      {dir + "/at_2_18.db", dir + "/again_3_20.db", 3, 20, "3.20.0.6"},
  };
  for (const auto& t : trips) {
    SCOPED_TRACE(t.to);
    Convert(t.from, t.to, t.major, t.minor);
    if (HasFatalFailure()) return;
    OpenSession session(t.to);
    const std::string version =
        t.major == 2 ? One(session.db(), "SELECT schema_version_major || '.' || schema_version_minor FROM info")
                     : Version(session.db());
    EXPECT_EQ(version, t.version);
    ExpectIntact(session.db());
  }
}

// The template's groups at 3.12, and again after 3.20 -> 3.11 -> 3.12: the
// group converters read back what they wrote. Colours go through the palette
// of step 3.16 on the way, so they are compared apart.
TEST(Steps_3_12_to_3_16_Chain, TemplateGroupsSurviveTheWayDownAndUp) {
  KO_NEEDS_WHOLE_CHAIN();
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/template.db";
  ASSERT_TRUE(ko_test::CreateTemplateSession(source, true));
  Convert(source, dir + "/at_3_12.db", 3, 12);
  Convert(source, dir + "/at_3_20.db", 3, 20);
  Convert(dir + "/at_3_20.db", dir + "/at_3_11.db", 3, 11);
  Convert(dir + "/at_3_11.db", dir + "/again_3_12.db", 3, 12);
  if (HasFatalFailure()) return;
  const char* const probes[] = {
      "SELECT obj_id, is_active, delay, delay_units_type, delay_setting_type FROM latency_group ORDER BY obj_id",
      "SELECT * FROM snapshot_mute_group ORDER BY obj_id, snapshot_id",
      "SELECT * FROM object ORDER BY id",
  };
  OpenSession first(dir + "/at_3_12.db");
  OpenSession again(dir + "/again_3_12.db");
  for (const char* sql : probes) EXPECT_EQ(Rows(first.db(), sql), Rows(again.db(), sql)) << sql;
  EXPECT_EQ(One(first.db(), "SELECT count(*) FROM latency_group"), "16");
  // On the way down step 3.16 gave each group the palette colour of its index.
  EXPECT_EQ(Rows(again.db(), "SELECT color FROM latency_group JOIN object ON object.id=obj_id "
                             "ORDER BY obj_index"),
            (std::vector<std::string>{"16777062", "16737843", "16737792", "16711680", "15762316",
                                      "16764057", "6145267", "11756189", "31675", "7520650",
                                      "3866472", "1349952", "10658622", "16738047", "13408716",
                                      "2123135"}));
}

}  // namespace
