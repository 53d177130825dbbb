// The bundled example session (examples/session_3_16.sql): a whole 3.16.0.2
// session, as the converter itself writes one, that goes down to 3.12 (the
// lowest its application type reaches) and back up to 3.20 with the user's
// data intact, through Ferrule.so loaded by path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/steps/steps_session_queries.h"
#include "fixtures/session_from_sql.h"
#include "fixtures/template_session.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

using ko_test::QueryColumn;
using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kSchema[] =
    "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || sql FROM sqlite_master ORDER BY type, name";

void Convert(const std::string& source, const std::string& target, const char* app, int major, int minor) {
  const ko_test::FerruleLibrary& f = ko_test::Ferrule();
  ASSERT_TRUE(f.convert) << f.load_error;
  ASSERT_EQ(f.convert(source.c_str(), target.c_str(), app, major, minor), 1)
      << source << " to " << major << "." << minor << ": " << f.LastError().second;
  EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok") << target;
  EXPECT_EQ(QueryColumn(target, "PRAGMA foreign_key_check"), "") << target;
}

// What the user made, by content rather than by row id: the steps rebuild
// tables and re-create some rows under new ids. Left out is what going below
// 3.16 drops on purpose: snapshot.sync_tempo (new in 3.13) and the servers
// assigned above 1 with their channel names (3.19's downgrade). The last two
// queries hold the side-chain entries (section 18) that exist from 3.16 on.
const char* const kUserData[] = {
    "SELECT id, ext_id, number, name, note, info, tempo FROM snapshot ORDER BY id",
    "SELECT o.id, o.obj_type, o.obj_index, o.name, c.num_inputs, c.num_outputs, c.input_stem_format, "
    "c.output_stem_format FROM object AS o JOIN chainer AS c ON c.obj_id=o.id ORDER BY o.id",
    "SELECT chainer_id, snapshot_id, name, preset_name FROM snapshot_chainer ORDER BY snapshot_id, chainer_id",
    "SELECT id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, side_chain, hot_plugin, "
    "vendor_name, plug_role, ignore_latency FROM plug ORDER BY id",
    "SELECT s.plug_id, s.snapshot_id, s.setup_type_id, s.bypass, s.mute, s.docked, p.preset FROM snapshot_plugin "
    "AS s JOIN plugin_preset AS p ON p.id=s.preset_id ORDER BY s.plug_id, s.snapshot_id, s.setup_type_id",
    "SELECT plug_id, AsgnType, ControlType, TrackType, TrackHandle, SectionType, SectionIndex, ChannelIndex, "
    "controlID FROM plug_sidechain ORDER BY id",
    "SELECT * FROM routes ORDER BY id",
    "SELECT * FROM recall_safe_routing ORDER BY id",
    "SELECT snapshot_id, src_id, src_section_type, src_section_index, src_channel_index, src_control_id, "
    "src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index, dst_control_id, "
    "dst_asgn_type, status FROM snapshot_assignment ORDER BY 1, 2, 8, 13",
    "SELECT s.snapshot_id, s.io_bank, s.io_slot, c.device_id, c.vendor_id, c.iom_chunk FROM snapshot_iom AS s "
    "JOIN iom_chunks AS c ON c.id=s.iom_chunk_id ORDER BY 1, 2, 3",
    "SELECT * FROM snapshot_mute_group ORDER BY obj_id, snapshot_id",
    "SELECT * FROM hot_snapshots ORDER BY id",
    "SELECT * FROM user_presets ORDER BY id",
    "SELECT id, device_gender, mac, assign, description FROM device WHERE assign IS NULL OR assign<=1 OR "
    "device_gender<>3 ORDER BY id",
    "SELECT snapshot_id, track_type, track_type_index, section_type, section_index, channel_index, control_id "
    "FROM scope_chainer_param ORDER BY 1, 2, 3, 4",
    "SELECT track_type, track_type_index, section_type, section_index, channel_index, control_id "
    "FROM recall_safe_chainer_param ORDER BY 1, 2, 3",
};
const size_t kSinceVersion316 = 2;

std::vector<std::vector<std::string>> UserData(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
  std::vector<std::vector<std::string>> data;
  for (const char* query : kUserData) data.push_back(steps_test::Rows(db, query));
  sqlite3_close(db);
  return data;
}

TEST(ExampleSession, HasEverythingTheConverterWritesAt316) {
  // The rack import's template taken up the chain: to 3.15 as its own
  // application, then the 3.16 step as the example's.
  const std::string dir = ko_test::ScratchDir();
  const std::string made = dir + "/template_3_2.session";
  ASSERT_TRUE(ko_test::CreateTemplateSession(made));
  ASSERT_NO_FATAL_FAILURE(Convert(made, dir + "/at_3_15.session", "com.korvo.mixer.orca", 3, 15));
  ASSERT_TRUE(ko_test::ExecSql(dir + "/at_3_15.session", "UPDATE info SET application_type='com.korvo.mixer.pavane'"));
  ASSERT_NO_FATAL_FAILURE(Convert(dir + "/at_3_15.session", dir + "/at_3_16.session", kPavane, 3, 16));

  const std::string example = dir + "/example.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(example, "session_3_16.sql"));
  EXPECT_EQ(QueryColumn(example, kSchema), QueryColumn(dir + "/at_3_16.session", kSchema));
  EXPECT_EQ(QueryText(example, "SELECT application_type || ' ' || schema_version_major || '.' || "
                               "schema_version_minor || '.' || schema_version_revision || '.' || "
                               "schema_version_patch FROM info"),
            "com.korvo.mixer.pavane 3.16.0.2");
  EXPECT_EQ(QueryText(example, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(example, "PRAGMA foreign_key_check"), "");
  // The shared rows' counts are what the triggers keep.
  EXPECT_EQ(QueryText(example, "SELECT count(*) FROM plugin_preset AS p WHERE ref_count <> "
                               "(SELECT count(*) FROM snapshot_plugin WHERE preset_id=p.id)"),
            "0");
  EXPECT_EQ(QueryText(example, "SELECT count(*) FROM iom_chunks AS c WHERE ref_count <> "
                               "(SELECT count(*) FROM snapshot_iom WHERE iom_chunk_id=c.id)"),
            "0");
}

TEST(ExampleSession, DownTo312AndBackUpTo320KeepsTheUsersData) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/example_3_16.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));
  const std::vector<std::vector<std::string>> before = UserData(source);
  ASSERT_EQ(before[0].size(), 5u);

  const std::string up = dir + "/example_3_20.session";
  const std::string down = dir + "/example_3_12.session";
  const std::string again = dir + "/example_3_20_again.session";
  ASSERT_NO_FATAL_FAILURE(Convert(source, up, kPavane, 3, 20));
  ASSERT_NO_FATAL_FAILURE(Convert(up, down, kPavane, 3, 12));
  EXPECT_EQ(QueryText(down, "SELECT schema_version_minor FROM info"), "12");
  ASSERT_NO_FATAL_FAILURE(Convert(down, again, kPavane, 3, 20));

  const char* const names[] = {"3.20", "3.12", "3.20 again"};
  const std::string* paths[] = {&up, &down, &again};
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::vector<std::string>> after = UserData(*paths[i]);
    const size_t kept = *paths[i] == down ? before.size() - kSinceVersion316 : before.size();
    for (size_t q = 0; q < kept; ++q) {
      EXPECT_EQ(after[q], before[q]) << names[i] << ": " << kUserData[q];
    }
  }
  EXPECT_EQ(QueryText(down, "SELECT count(*) FROM scope_chainer_param WHERE section_type=18"), "0");
  // Only the step that added it knows sync_tempo; below 3.13 it is gone.
  EXPECT_EQ(QueryColumn(up, "SELECT sync_tempo FROM snapshot ORDER BY id"), "0|0|1|0|1");
  EXPECT_EQ(QueryColumn(again, "SELECT sync_tempo FROM snapshot ORDER BY id"), "0|0|0|0|0");
}

}  // namespace
