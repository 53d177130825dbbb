// Round trips through Ferrule.so's export, with the real Gimbal_2_18.so in
// the legacy library's folder: a 2.12 session with content in every table
// the steps read, up to 3.20 and back, down to 2.16 and up again, and a 3.11
// session with latency and mute groups in several snapshots through step
// 3.12 down to 3.8. Every stop passes SQLite's integrity and foreign-key
// checks, and the user's data (snapshots, chainers, plug-ins and their
// presets, routes, stored assignments) comes back as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "engine/steps/steps_session_queries.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char kOrca[] = "com.korvo.mixer.orca";

// The built legacy library under "<scratch>/data/Korvo Labs/Session
// Converters", found through $ProgramData while the suite runs.
class RoundTrips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* old = std::getenv("ProgramData");
    saved_ = old ? new std::string(old) : nullptr;
    data_ = new std::string(ko_test::ScratchDir() + "/data");
    const std::string folder = *data_ + "/Korvo Labs/Session Converters";
    fs::create_directories(folder);
    fs::copy_file(KO_GIMBAL_SO, folder + "/Gimbal_2_18.so", fs::copy_options::overwrite_existing);
    ::setenv("ProgramData", data_->c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (saved_) ::setenv("ProgramData", saved_->c_str(), 1); else ::unsetenv("ProgramData");
    delete saved_;
    std::error_code ignored;
    fs::remove_all(fs::path(*data_).parent_path(), ignored);
    delete data_;
  }

  void SetUp() override {
    ASSERT_TRUE(f_.convert) << f_.load_error;
    dir_ = ko_test::ScratchDir();
  }

  // Converts and checks the result with SQLite's own checks.
  void Convert(const std::string& source, const std::string& target, int major, int minor) {
    ASSERT_EQ(f_.convert(source.c_str(), target.c_str(), kOrca, major, minor), 1)
        << f_.LastError().second;
    EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_major || '.' || "
                                         "schema_version_minor FROM info WHERE id = 0"),
              std::to_string(major) + "." + std::to_string(minor));
    EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok") << target;
    EXPECT_EQ(ko_test::QueryColumn(target, "PRAGMA foreign_key_check"), "") << target;
  }

  // A 2.12 session as the legacy library writes it (see the fixture).
  std::string Session_2_12() {
    const std::string path = dir_ + "/s_2_12.db";
    EXPECT_TRUE(ko_test::CreateLegacySession212(path));
    return path;
  }

  const ko_test::FerruleLibrary& f_ = ko_test::Ferrule();
  std::string dir_;
  static std::string* saved_;
  static std::string* data_;
};
std::string* RoundTrips::saved_ = nullptr;
std::string* RoundTrips::data_ = nullptr;

Lines Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Lines rows = steps_test::Rows(db, sql);
  sqlite3_close_v2(db);
  return rows;
}

// The user's data of a session of schema 2.x, each part by what names it
// (chainers by id, plug-ins by chainer and slot, stored texts by chainer and
// snapshot). Left out on purpose: snapshot numbers (renumbered from 0 by
// step 3.1's upgrade), routes to the physical outputs (step 3.6 gives them
// no source control), chain presets (slot -1: the preset converters rewrite
// them form by form) and snapshot -2's chainer rows (step 3.12 keeps groups
// in the snapshots above -2).
const char* const kUserData_2_x[] = {
    "SELECT id, name, note, info FROM snapshot ORDER BY id",
    "SELECT id, name, cluster_type, cluster_type_index FROM chainer ORDER BY id",
    "SELECT chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, vendor_name "
    "FROM plug ORDER BY chainer_id, slot",
    "SELECT p.chainer_id, p.slot, sp.snapshot_id, sp.bypass, sp.mute, pp.preset "
    "FROM snapshot_plugin AS sp JOIN plug AS p ON p.id = sp.plug_id JOIN plugin_preset AS pp "
    "ON pp.id = sp.preset_id WHERE p.slot >= 0 ORDER BY 1, 2, 3",
    "SELECT status, src_cluster_type, src_cluster_type_index, src_section_type, "
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
    "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
    "dst_control_id, dst_asgn_type FROM routes WHERE dst_cluster_type != 11 ORDER BY 2, 3, 9, 10",
    // No assignments: the empty text, or the archive of none as Ferrule writes it.
    "SELECT sc.chainer_id, sc.snapshot_id, sc.name, CASE ir.routes WHEN "
    "'22 serialization::archive 10 0 0 0 0' THEN '' ELSE ir.routes END FROM snapshot_chainer AS sc "
    "JOIN internal_routes AS ir ON ir.id = sc.internal_routes_id WHERE sc.snapshot_id > -2 "
    "ORDER BY 1, 2",
};

// Assignments of schema 3.9 on (chainer ids stay put on these roads).
const char kAssignments[] =
    "SELECT snapshot_id, src_id, src_section_type, src_section_index, src_channel_index, "
    "src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, "
    "dst_channel_index, dst_control_id, dst_asgn_type, status FROM snapshot_assignment "
    "ORDER BY 1, 2, 8, 3, 4, 5, 6";

void ExpectSameUserData_2_x(const std::string& before, const std::string& after) {
  for (const char* sql : kUserData_2_x) EXPECT_EQ(Query(after, sql), Query(before, sql)) << sql;
}

// Every assignment the 2.12 session stores, held by both of its chainers,
// reaches 3.20 in each snapshot that stores it, and the way back gives each
// chainer its stored texts again, owner marked, so they read back whole.
TEST_F(RoundTrips, From2_12To3_20AndBackKeepsEveryChainersRoutes) {
  const std::string source = Session_2_12();
  const std::string before = ko_test::ReadFileBytes(source);
  const std::string up = dir_ + "/up.db", back = dir_ + "/back.db";
  Convert(source, up, 3, 20);
  // Ch 1 (0) mutes with MuteGp:1 (5) in every snapshot above -2; live and
  // in Verse (1), Ch 2 (1) also feeds MuteGp:0 (4) and Grp 1 (7).
  const Lines expected = {
      "-1|0|7|-1|-1|11|1|5|7|-1|-1|11|2|0", "-1|1|1|0|0|4|2|4|7|-1|-1|11|2|0",
      "-1|1|1|0|0|4|2|7|0|-1|-1|9|2|0",     "0|0|7|-1|-1|11|1|5|7|-1|-1|11|2|0",
      "1|0|7|-1|-1|11|1|5|7|-1|-1|11|2|0",  "1|1|1|0|0|4|2|4|7|-1|-1|11|2|0",
      "1|1|1|0|0|4|2|7|0|-1|-1|9|2|0",      "2|0|7|-1|-1|11|1|5|7|-1|-1|11|2|0"};
  EXPECT_EQ(Query(up, kAssignments), expected);

  Convert(up, back, 2, 12);
  ExpectSameUserData_2_x(source, back);
  // Read again, the texts still give every assignment.
  const std::string again = dir_ + "/again.db";
  Convert(back, again, 3, 20);
  EXPECT_EQ(Query(again, kAssignments), expected);
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
}

// Ferrule's 2.16 keeps no empty routes text (an empty list is stored as the
// archive); the talk-back step on the way up must still point the talk-back
// chainer at a row that exists.
TEST_F(RoundTrips, From3_20To2_16AndBack) {
  const std::string at_3_20 = dir_ + "/at_3_20.db", down = dir_ + "/down.db",
                    up = dir_ + "/up.db";
  Convert(Session_2_12(), at_3_20, 3, 20);
  Convert(at_3_20, down, 2, 16);
  EXPECT_EQ(ko_test::QueryText(down, "SELECT count(*) FROM internal_routes WHERE routes = ''"), "0");
  Convert(down, up, 3, 20);
  for (const char* sql :
       {kAssignments, "SELECT id, number, name FROM snapshot ORDER BY id",
        "SELECT o.id, o.obj_type, o.obj_index, o.name FROM object AS o JOIN chainer AS c "
        "ON c.obj_id = o.id ORDER BY 1",
        "SELECT chainer_id, snapshot_id, name FROM snapshot_chainer ORDER BY 1, 2",
        "SELECT p.chainer_id, p.slot, p.plugin_name, p.side_chain, sp.snapshot_id, pp.preset "
        "FROM snapshot_plugin AS sp JOIN plug AS p ON p.id = sp.plug_id JOIN plugin_preset AS pp "
        "ON pp.id = sp.preset_id ORDER BY 1, 2, 5",
        "SELECT * FROM plug_sidechain"})
    EXPECT_EQ(Query(up, sql), Query(at_3_20, sql)) << sql;
}

// Latency groups store assignments in several snapshots; after step 3.12's
// downgrade, step 3.9's downgrade must find each group's chainer row in each
// of them, or the stored assignments of those snapshots are lost. The 3.11
// session is the rack import's (16 latency groups, 8 mute groups, snapshots
// -2 to 1), whose Vocals (0) already feed latency group 0 (140) in every
// snapshot.
TEST_F(RoundTrips, From3_11Through3_12To3_8KeepsEveryStoredAssignment) {
  const std::string source = dir_ + "/s_3_11.db";
  const char kRack[] = "com.korvo.mixer.tcts";
  ASSERT_EQ(f_.convert(ko_test::FixturePath("rack_session_small.tcxs").c_str(), source.c_str(),
                       kRack, 3, 11),
            1)
      << f_.LastError().second;
  // Drums & Bass (1) into latency group 1 (141) in snapshots 0 and 1, and
  // Vocals into mute group 0 (128) live and in snapshot 0.
  ASSERT_TRUE(ko_test::ExecSql(
      source,
      "INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, src_section_index, "
      "src_channel_index, src_control_id, src_asgn_type, dst_id, dst_section_type, "
      "dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type, status) VALUES "
      "(0, 1, -1, -1, -1, -1, -1, 141, 0, -1, -1, -1, 2, 2),"
      "(1, 1, -1, -1, -1, -1, -1, 141, 0, -1, -1, -1, 2, 2),"
      "(-1, 0, 7, -1, -1, 11, 1, 128, 7, -1, -1, 11, 2, 0),"
      "(0, 0, 7, -1, -1, 11, 1, 128, 7, -1, -1, 11, 2, 0);"));
  const std::string at_3_12 = dir_ + "/at_3_12.db", at_3_8 = dir_ + "/at_3_8.db",
                    again = dir_ + "/again.db";
  ASSERT_EQ(f_.convert(source.c_str(), at_3_12.c_str(), kRack, 3, 12), 1) << f_.LastError().second;
  const Lines assignments = Query(at_3_12, kAssignments);
  EXPECT_EQ(assignments.size(), 8u);
  ASSERT_EQ(f_.convert(at_3_12.c_str(), at_3_8.c_str(), kRack, 3, 8), 1) << f_.LastError().second;
  for (const std::string& path : {at_3_12, at_3_8}) {
    EXPECT_EQ(ko_test::QueryText(path, "PRAGMA integrity_check"), "ok") << path;
    EXPECT_EQ(ko_test::QueryColumn(path, "PRAGMA foreign_key_check"), "") << path;
  }
  // Each group chainer has its row in every snapshot that has its plug-in.
  EXPECT_EQ(ko_test::QueryText(
                at_3_8, "SELECT count(*) FROM snapshot_plugin AS sp JOIN plug AS p ON "
                        "p.id = sp.plug_id WHERE p.chainer_id IN (SELECT id FROM chainer WHERE "
                        "cluster_type IN (13, 21)) AND NOT EXISTS (SELECT 1 FROM snapshot_chainer "
                        "AS sc WHERE sc.chainer_id = p.chainer_id AND sc.snapshot_id = "
                        "sp.snapshot_id)"),
            "0");
  ASSERT_EQ(f_.convert(at_3_8.c_str(), again.c_str(), kRack, 3, 12), 1) << f_.LastError().second;
  EXPECT_EQ(Query(again, kAssignments), assignments);
}

// The bundled example as a type-1 session, born at 3.x: its delay-group
// scheme -1 is the 3.2 template's 'Non', which the way down to 1.3 names
// 'None' again instead of failing on it.
TEST_F(RoundTrips, TheExampleAsType1GoesDownTo1_3) {
  const std::string source = dir_ + "/example.db";
  ASSERT_TRUE(ko_test::CreateSession316(source, kOrca));
  const std::string before = ko_test::ReadFileBytes(source);
  bool supported = false, needed = false;
  ASSERT_EQ(f_.status(source.c_str(), kOrca, 1, 3, &supported, &needed), 1);
  EXPECT_TRUE(supported && needed);
  const std::string down = dir_ + "/down.db";
  Convert(source, down, 1, 3);
  EXPECT_EQ(ko_test::QueryColumn(down, "SELECT id || ':' || name FROM mixer_settings_delay_comp "
                                       "WHERE id < 1 ORDER BY id"),
            "-1:None|0:All");
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
}

// At 2.12 a row of `info` that sorts first and names 2.13 must not make the
// legacy library skip step 2.12 -> 2.13, which adds cue mode 4.
TEST_F(RoundTrips, AnotherInfoRowDoesNotSkipALegacyStep) {
  const std::string example = dir_ + "/example.db", source = dir_ + "/at_2_12.db",
                    up = dir_ + "/up.db";
  ASSERT_TRUE(ko_test::CreateSession316(example, kOrca));
  Convert(example, source, 2, 12);
  ASSERT_EQ(ko_test::QueryText(source, "SELECT count(*) FROM cue_alternate_modes WHERE id = 4"), "0");
  ASSERT_TRUE(ko_test::ExecSql(source, "INSERT INTO info (id, application_type, "
                                       "schema_version_major, schema_version_minor) VALUES (-1, '" +
                                           std::string(kOrca) + "', 2, 13)"));
  bool supported = false, needed = false;
  ASSERT_EQ(f_.status(source.c_str(), kOrca, 2, 12, &supported, &needed), 1);
  EXPECT_TRUE(supported);
  EXPECT_FALSE(needed);
  Convert(source, up, 3, 20);
  EXPECT_EQ(ko_test::QueryColumn(up, "SELECT id || ':' || name FROM cue_alternate_modes ORDER BY id"),
            "0:Input|1:PreFader|2:PostFader|3:PostPan|4:PostPan");
  EXPECT_EQ(ko_test::QueryText(up, "SELECT schema_version_major || '.' || schema_version_minor "
                                   "FROM info WHERE id = 0"),
            "3.20");
}

}  // namespace
