// The rack database core: creating format-1.5 files from the built-in
// schema, the id counters, batches and the result codes every operation
// shares.
#include <gtest/gtest.h>

#include <cerrno>

#include "fixtures/full_disk.h"
#include "rack_session/schema/schema_1_5.h"
#include "rack_test_util.h"
#include "platform/port.h"
#include "support/scratch.h"

using namespace tc_session;
using rack_test::Exec;
using rack_test::Query;

TEST(RackSchema, CreatedFileIsSoundAndSeeded) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // A created file comes back open, with foreign keys switched on for the connection.
  ASSERT_TRUE(s.is_open());
  EXPECT_EQ(Query(s.db(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Query(s.db(), "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(Query(s.db(), "PRAGMA foreign_keys"), "1");
  // The object counts hold 28 tables, 4 views and 7 triggers.
  EXPECT_EQ(Query(s.db(), "select count(*) from sqlite_master where type='table'"), "28");
  EXPECT_EQ(Query(s.db(), "select count(*) from sqlite_master where type='view'"), "4");
  EXPECT_EQ(Query(s.db(), "select count(*) from sqlite_master where type='trigger'"), "7");
  // The twelve info columns, in the order the manager recognises.
  EXPECT_EQ(Query(s.db(), "select group_concat(name) from pragma_table_info('info')"),
            "id,format_version_major,format_version_minor,application,speed_of_sound,monitor_level,"
            "sampling_rate,buffer_size,network_buffer_size,driver_buffer_size,soe_master_mac,plugin_preset_format");
  // The single info row has id 0, version 1.5, an empty application, and zero in every number.
  EXPECT_EQ(Query(s.db(), "select * from info"), "0,1,5,,0.0,0.0,0,0,0,0,0,0");
  const struct {
    const char* table;
    const char* count;
  } seeds[] = {{"device_gender", "3"}, {"connection_type", "2"}, {"iobox_channel_count_type", "2"},
               {"iobox_sample_rates", "4"}, {"rack_mode", "3"}, {"group_latency_type", "3"},
               {"group_latency_unit", "4"}, {"\"group\"", "1"}, {"setup_type", "3"}, {"snapshot", "1"},
               {"hot_snapshots", "9"}, {"last_assigned_iom_chunks", "16"}, {"quorra", "1"},
               {"hot_plugin_panel_info", "1"}};
  // "group" is quoted in the list because group is an SQL keyword.
  for (const auto& seed : seeds) {
    EXPECT_EQ(Query(s.db(), std::string("select count(*) from ") + seed.table), seed.count) << seed.table;
  }
  // The only seeded snapshot is id -1 and number -1, the live one.
  EXPECT_EQ(Query(s.db(), "select * from snapshot"), "-1,-1,Active,,-1");
  EXPECT_EQ(Query(s.db(), "select * from quorra"), "0,quorra,0,0,0,200,200,,-1,NULL,false,NULL");
}

TEST(RackSchema, TriggersCountPresetReferencesAndCascade) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // Sets up one rack with one plug, stored snapshot 5, and three presets. Preset 1 is used by both
  // the live and the stored state, and hot slot 2 points at snapshot 5.
  Exec(s.db(),
       "insert into rack(id,number,rack_access_id,name,mode,recall_safe) values (0,0,1,'r',2,0);"
       "insert into plug(id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,recall_safe) "
       "  values (0,0,0,'p','abcd',0,0,0);"
       "insert into snapshot(id,number) values (5,0);"
       "insert into plugin_preset(id,hash,preset) values (1,'h1','a'),(2,'h2','b'),(3,'h3','unused');"
       "insert into snapshot_plugin(id,plug_id,snapshot_id,bypass,mute,preset_id,setup_type_id) "
       "  values (0,0,-1,0,0,1,0),(1,0,5,0,0,1,0);"
       "update hot_snapshots set snapshot_id = 5 where number = 2;");
  // Preset 1 has a count of 2 from its two rows. Presets 2 and 3 sit at 0 and survive because
  // inserts alone do not sweep.
  EXPECT_EQ(Query(s.db(), "select id, ref_count from plugin_preset order by id"), "1,2|2,0|3,0");
  // Any update sweeps unreferenced rows, the never-referenced one included.
  Exec(s.db(), "update snapshot_plugin set mute = 1 where id = 0");
  EXPECT_EQ(Query(s.db(), "select id, ref_count from plugin_preset order by id"), "1,2");
  // The live row follows the plug's hot plug-in; the stored one does not.
  Exec(s.db(), "update plug set hot_plugin = 4 where id = 0");
  EXPECT_EQ(Query(s.db(), "select snapshot_id, hot_plugin from snapshot_plugin order by id"), "-1,4|5,-1");
  // Deleting snapshot 5 empties hot slot 2 and drops that snapshot's state row, which brings
  // preset 1 down to a count of 1.
  Exec(s.db(), "delete from snapshot where id = 5");
  EXPECT_EQ(Query(s.db(), "select snapshot_id from hot_snapshots where number = 2"), "NULL");
  EXPECT_EQ(Query(s.db(), "select id, ref_count from plugin_preset"), "1,1");
  // Deleting the rack cascades to its plug and states. That removes the last reference, so preset
  // 1 is swept too.
  Exec(s.db(), "delete from rack where id = 0");
  EXPECT_EQ(Query(s.db(), "select count(*) from plug"), "0");
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot_plugin"), "0");
  EXPECT_EQ(Query(s.db(), "select count(*) from plugin_preset"), "0");
  EXPECT_EQ(Query(s.db(), "PRAGMA foreign_key_check"), "");
}

TEST(RackSession, ClosedSessionAnswersCodeOne) {
  SqliteTCSession s;
  int a = 0, b = 0;
  InfoData info;
  std::vector<WSTCChainer> racks;
  // Each operation is called on a never-opened session, and every one must answer code 1 with both
  // the readable text and the identifier in its message.
  const WSDBError results[] = {s.i_get_file_format_version(a, b), s.i_get_info(info), s.i_set_buffer_size(3),
                               s.i_get_racks(racks, -1), s.i_new_snapshot(0, "n", "", -1), s.i_begin_batch(),
                               s.i_tcxs_import("/nonexistent.tcxs"), s.i_get_tempo(a)};
  for (const WSDBError& r : results) {
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(std::string(r.text()).find("No database connection open"), std::string::npos) << r.text();
    EXPECT_NE(std::string(r.text()).find("tc_session_database_not_open_error"), std::string::npos);
  }
  // The map starts filled, so the check below proves the failing recall empties it rather than
  // leaving it untouched.
  std::map<int, std::vector<int>> changed{{1, {1}}};
  EXPECT_EQ(s.i_select_snapshot(0, changed).code, 1);
  EXPECT_TRUE(changed.empty());  // a failed recall reports no change
  // close and noop succeed without a connection, and the existence check answers false instead of
  // an error.
  EXPECT_EQ(s.i_close().code, 0);
  EXPECT_EQ(s.i_noop().code, 0);
  EXPECT_FALSE(s.i_is_snapshot_exist_by_number(-1));
  // The lock calls answer code 5 with fixed texts even though no database is open.
  const WSDBError lock = s.i_lock_updates();
  EXPECT_EQ(lock.code, 5);
  EXPECT_STREQ(lock.text(), "lock update not implemented");
  EXPECT_STREQ(s.i_unlock_updates().text(), "unlock updates not implemented");
}

TEST(RackSession, FailedCreateAndOpenLeaveNothingOpen) {
  const std::string dir = ko_test::ScratchDir();
  SqliteTCSession s;
  // The schema's second statement creates table a again and fails. The create must then close, and
  // delete the half-written file.
  const WSDBError bad = s.i_create_new_db_using_schema_cmd(
      dir + "/half.db", "CREATE TABLE a(x);\nCREATE TABLE a(x);\n");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(std::string(bad.text()).find("tc_session_create_new_db_using_schema_cmd_error"), std::string::npos);
  EXPECT_FALSE(s.is_open());
  EXPECT_FALSE(ko_port::FileExists(dir + "/half.db"));
  // A missing file is not created by open; it fails with code 1.
  const WSDBError open = s.i_open(dir + "/missing.db", UpgradeScripts());
  EXPECT_EQ(open.code, 1);
  EXPECT_FALSE(s.is_open());
}

// A disk without room for the schema: the throwing create hands over the
// system's cause, the operation its text; either way nothing stays open
// and the file is gone.
TEST(RackSession, CreateOnAFullDiskThrowsTheCause) {
  const std::string dir = ko_test::ScratchDir();
  const std::string path = dir + "/full.db";
  ko_test::FullDisk disk(dir, 0);
  ASSERT_TRUE(disk.ok());
  SqliteTCSession s;
  try {
    // The throwing create carries the system errno and its text on the boost::exception, which is
    // read back through the two accessors.
    s.create_new_db_using_schema(path, rack_session_schema_1_5);
    FAIL() << "created a database on a full disk";
  } catch (const boost::exception& e) {
    EXPECT_EQ(sqlite_system_error(e), ENOSPC);
    EXPECT_EQ(sqlite_failure_cause(e), "No space left on device");
  }
  EXPECT_FALSE(s.is_open());
  EXPECT_EQ(s.db(), nullptr);
  // The same create through the _cmd form afterwards reports eNoConnection instead of throwing.
  const WSDBError failed = s.i_create_new_db_using_schema_cmd(path, rack_session_schema_1_5);
  EXPECT_EQ(failed.code, WSDBError::eNoConnection);
  EXPECT_FALSE(s.is_open());
  // No database or journal file is left in the scratch folder.
  EXPECT_EQ(ko_test::FilesIn(dir), std::vector<std::string>());
}

TEST(RackSession, IdCountersStartAtZeroAndAreSeededOnOpen) {
  const std::string dir = ko_test::ScratchDir();
  const std::string path = dir + "/ids.db";
  {
    SqliteTCSession s;
    ASSERT_EQ(s.i_create_new_db_using_schema_cmd(path, rack_session_schema_1_5).code, 0);
    // The seeded snapshot -1 does not count: creation leaves the counters empty.
    EXPECT_EQ(s.next_name_number("snapshot"), 0);
    Exec(s.db(), "insert into rack(id,number,rack_access_id,name,mode,recall_safe) values (7,0,8,'r',2,0)");
    // get_next_id counts per name from 0, so two calls in one statement give 0 and then 1.
    EXPECT_EQ(Query(s.db(), "select get_next_id('x'), get_next_id('x')"), "0,1");
    // A non-text argument makes the SQL function raise an error, and Query shows it in its error
    // form.
    EXPECT_NE(Query(s.db(), "select get_next_id(3)").find("expected TEXT parameter, different type given"),
              std::string::npos);
  }
  SqliteTCSession s;
  ASSERT_EQ(s.i_open(path, UpgradeScripts()).code, 0);
  // After reopening, the rack counter continues at 8, following the rack inserted with id 7 and
  // access id 8.
  EXPECT_EQ(s.next_name_number("rack"), 8);
  // An empty table, or a name spelled in another case, starts at 0.
  EXPECT_EQ(s.next_name_number("plug"), 0);
  EXPECT_EQ(s.next_name_number("Rack"), 0);  // names are case-sensitive
}

TEST(RackSession, BatchesNestAndAFailureEndsThem) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // Begins nest. Each commit lowers the depth by one, and a commit at depth 0 still answers 0.
  EXPECT_EQ(s.i_begin_batch().code, 0);
  EXPECT_EQ(s.i_begin_batch().code, 0);
  EXPECT_EQ(s.i_set_buffer_size(128).code, 0);
  EXPECT_EQ(s.i_commit_batch().code, 0);
  EXPECT_EQ(s.get_batch_depth(), 1);
  EXPECT_EQ(s.i_commit_batch().code, 0);
  EXPECT_EQ(s.get_batch_depth(), 0);
  EXPECT_EQ(s.i_commit_batch().code, 0);
  EXPECT_EQ(Query(s.db(), "select buffer_size from info"), "128");

  // A failing change inside a batch rolls back everything since its start.
  EXPECT_EQ(s.i_begin_batch().code, 0);
  EXPECT_EQ(s.i_set_buffer_size(256).code, 0);
  // The group with id 3 is inserted twice, so the second insert breaks a UNIQUE constraint. The -1
  // failure ends the batch and undoes everything since its begin: buffer_size stays 128 and the
  // group count is back to its seeded 1.
  GroupInfo g{3, "g", 0, 0, 0};
  EXPECT_EQ(s.i_insert_groups({g}).code, 0);
  const WSDBError dup = s.i_insert_groups({g});
  EXPECT_EQ(dup.code, -1);
  EXPECT_NE(std::string(dup.text()).find("tc_session_insert_groups_error"), std::string::npos);
  EXPECT_NE(std::string(dup.text()).find("UNIQUE"), std::string::npos) << dup.text();
  EXPECT_EQ(s.get_batch_depth(), 0);
  EXPECT_EQ(Query(s.db(), "select buffer_size from info"), "128");
  EXPECT_EQ(Query(s.db(), "select count(*) from \"group\""), "1");

  // A failing read keeps the batch: 3 inside, -1 outside.
  Exec(s.db(), "delete from info");
  InfoData info;
  EXPECT_EQ(s.i_begin_batch().code, 0);
  const WSDBError in_batch = s.i_get_info(info);
  EXPECT_EQ(in_batch.code, 3);
  EXPECT_NE(std::string(in_batch.text()).find("tc_session_info_not_found_error"), std::string::npos);
  EXPECT_EQ(s.get_batch_depth(), 1);
  EXPECT_EQ(s.i_commit_batch().code, 0);
  EXPECT_EQ(s.i_get_info(info).code, -1);
}

TEST(RackSession, InfoRoundTripAndVersionUpgrades) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  InfoData in;
  in.application = "app";
  in.speed_of_sound = 343.5;
  in.monitor_level = -6.25;
  in.sampling_rate = 48000;
  in.buffer_size = 64;
  in.network_buffer_size = 40;
  in.driver_buffer_size = 256;
  // The MAC is written in mixed case and read back in lower case.
  in.soe_master_mac = "0A:1b:2c:3d:4e:5F";
  ASSERT_EQ(s.i_set_info(in).code, 0);
  InfoData out;
  ASSERT_EQ(s.i_get_info(out).code, 0);
  EXPECT_EQ(out.application, "app");
  EXPECT_EQ(out.speed_of_sound, 343.5);
  EXPECT_EQ(out.monitor_level, -6.25);
  EXPECT_EQ(out.sampling_rate, 48000);
  EXPECT_EQ(out.soe_master_mac, "0a:1b:2c:3d:4e:5f");
  EXPECT_EQ(out.format_version_minor, 5);

  // Upgrades run the caller's scripts, lower steps first.
  ASSERT_EQ(s.i_set_file_format_version(1, 2).code, 0);
  UpgradeScripts scripts;
  scripts[{1, 3}] = "CREATE TABLE up3(a);\n";
  scripts[{1, 5}] = "CREATE TABLE up5(a);\n";
  // The path is taken from the open connection, so each reopen hits the same file.
  const std::string path = s.db() ? std::string(sqlite3_db_filename(s.db(), "main")) : std::string();
  ASSERT_EQ(s.i_open(path, scripts).code, 0);
  // There is no 1.4 script, so the upgrade fails and the 1.3 step already run is undone with it,
  // leaving the minor version at 2.
  EXPECT_EQ(s.i_update_schema_to(1, 5).code, -1);  // 1.4 has no script
  int major = 0, minor = 0;
  ASSERT_EQ(s.i_get_file_format_version(major, minor).code, 0);
  EXPECT_EQ(minor, 2);  // the failed step was rolled back with its operation
  scripts[{1, 4}] = "CREATE TABLE up4(a);\n";
  // With all three scripts present, the upgrade runs them lower steps first and ends at 1.5 with
  // every table made.
  ASSERT_EQ(s.i_open(path, scripts).code, 0);
  EXPECT_EQ(s.i_update_schema_to(1, 5).code, 0);
  ASSERT_EQ(s.i_get_file_format_version(major, minor).code, 0);
  EXPECT_EQ(minor, 5);
  EXPECT_EQ(Query(s.db(), "select count(*) from sqlite_master where name in ('up3','up4','up5')"), "3");
  // 1.6 has no script, and 1.0 lies below the current version; both answer -1.
  EXPECT_EQ(s.i_update_schema_to(1, 6).code, -1);
  EXPECT_EQ(s.i_update_schema_to(1, 0).code, -1);
}

// A transaction begun on a session whose create failed is refused as such,
// never sent to SQLite as a misuse, nor a crash.
TEST(RackSession, TransactionOnClosedSessionThrows) {
  SqliteTCSession s;
  // Without a connection, begin throws sqlite_no_connection_error before anything reaches SQLite.
  EXPECT_THROW(s.begin_transaction_unless_batch(), sqlite_no_connection_error);
  s.rollback_after_error();  // nothing open: nothing happens
  EXPECT_EQ(s.get_batch_depth(), 0);
}
