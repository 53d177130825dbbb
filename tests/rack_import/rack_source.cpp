/*
 * Builds the tiny rack source databases and the checks that the rack import tests share. A source
 * file is made fresh from one SQL script: the minimal rack tables, an info row that fixes the
 * format version, then the caller's rows. QueryOne reads back a single value through its own
 * read-only connection. RackSchema15 returns the 1.5 schema script with its exclusive lock taken
 * out. ConversionTest's SetUp gates each conversion test on the library having loaded and on the
 * program having all its op bodies. WithoutOpBody picks a replacement body of the same kind as the
 * op it takes out.
 */
#include "rack_source.h"

#include "rack_session/schema/schema_1_5.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

namespace rack_test {

namespace {
// All statements sit in one string so a single sqlite3_exec runs them in order. The table name
// 'group' is quoted because GROUP is an SQL keyword.
const char kRackTables[] =
    "CREATE TABLE info (id INTEGER PRIMARY KEY, format_version_major INTEGER, format_version_minor "
    "INTEGER, application TEXT, speed_of_sound INTEGER, monitor_level INTEGER, sampling_rate INTEGER, "
    "buffer_size INTEGER, network_buffer_size INTEGER, driver_buffer_size INTEGER, soe_master_mac TEXT, "
    "plugin_preset_format INTEGER);"
    "CREATE TABLE device (id INTEGER PRIMARY KEY, device_gender INTEGER, assign INTEGER, mac TEXT, "
    "version TEXT, description TEXT, in_channel_count INTEGER, out_channel_count INTEGER);"
    "CREATE TABLE device_iobox (id INTEGER PRIMARY KEY, boot_version TEXT, vendor_id INTEGER, device_id INTEGER);"
    "CREATE TABLE device_daw (id INTEGER PRIMARY KEY, hostname TEXT);"
    "CREATE TABLE last_assigned_iom_chunks (assign INTEGER PRIMARY KEY, vendor_id INTEGER, device_id INTEGER, "
    "iom_chunk TEXT);"
    "CREATE TABLE rack (id INTEGER PRIMARY KEY, number INTEGER, name TEXT, group_number INTEGER, mode INTEGER, "
    "in_channel INTEGER, out_channel INTEGER, recall_safe BOOL, num_inputs INTEGER, num_outputs INTEGER, "
    "input_stem_format INTEGER, output_stem_format INTEGER, side_chain_channel INTEGER, side_chain_type "
    "INTEGER, active BOOL);"
    "CREATE TABLE 'group' (number INTEGER PRIMARY KEY, name TEXT, latency_type INTEGER, latency_value_unit "
    "INTEGER, latency_value_x10 INTEGER);"
    "CREATE TABLE snapshot (id INTEGER PRIMARY KEY, number INTEGER, name TEXT, note TEXT, tempo INTEGER);"
    "CREATE TABLE plug (id INTEGER PRIMARY KEY, chainer_id INTEGER, slot INTEGER, plugin_name TEXT, plugin_id "
    "TEXT, disabled BOOL, side_chain BOOL, recall_safe BOOL, hot_plugin INTEGER, vendor_name TEXT, docked BOOL, "
    "left INTEGER, top INTEGER);"
    "CREATE TABLE plugin_preset (id INTEGER PRIMARY KEY, hash TEXT, ref_count INTEGER, preset TEXT);"
    "CREATE TABLE snapshot_plugin (id INTEGER PRIMARY KEY, plug_id INTEGER, snapshot_id INTEGER, bypass BOOL, "
    "mute BOOL, preset_id INTEGER, setup_type_id INTEGER, hot_plugin INTEGER);";
}  // namespace

// The old file is removed first because CREATE TABLE fails when the table already exists. A
// failing ASSERT here returns only from this helper, so the calling test goes on with whatever
// file was left.
void CreateRackSource(const std::string& path, int minor, const std::string& rows_sql) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // With minor = 5 the info row says format 1.5 (major 1, minor 5). Info columns that are not
  // listed, such as speed_of_sound, stay NULL. rows_sql runs after the tables exist, so it may
  // insert into any of them.
  const std::string sql = std::string(kRackTables) +
                          "INSERT INTO info (id, format_version_major, format_version_minor, application, "
                          "sampling_rate, network_buffer_size, soe_master_mac) VALUES (0, 1, " +
                          std::to_string(minor) + ", 'Tiercel Native', 48000, 64, '00:00:00:00:00:00');" + rows_sql;
  char* error = nullptr;
  // sqlite3_exec stops at the first failing statement and puts SQLite's message in error. EXPECT
  // rather than ASSERT is used so that the error is freed and the database closed even on failure.
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A fatal failure in SetUp or a GTEST_SKIP there keeps the test body from running, so dir_ is set
// only for tests that actually run.
void ConversionTest::SetUp() {
  ASSERT_NE(ko_test::Ferrule().handle, nullptr) << ko_test::Ferrule().load_error;
  if (!TCPRD9i::MissingOpBodies().empty())
    GTEST_SKIP() << "the conversion program lacks " << TCPRD9i::DescribeOps(TCPRD9i::MissingOpBodies());
  dir_ = ko_test::ScratchDir();
}

std::string RackSchema15() {
  std::string schema = tc_session::rack_session_schema_1_5;
  const std::string lock = "PRAGMA locking_mode = EXCLUSIVE;";
  schema.erase(schema.find(lock), lock.size());
  return schema;
}

// The open is read-only and has no create flag, so it never makes a file. If the open or the SQL
// fails, prepare fails and the result stays "<error>". The first column of the first row is read
// as text, and an SQL NULL gives "NULL".
std::string QueryOne(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string result = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    result = "<none>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      result = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
  }
  // sqlite3_finalize accepts a null statement, so this cleanup also runs when prepare failed.
  sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return result;
}

// The replacement body has to match the descriptor's kind: row ops get RowFunction, and every
// other kind gets WholeFunction.
std::unique_ptr<TCPRD9i::ScopedOpBody> WithoutOpBody(int32_t index) {
  if (TCPRD9i::OpProgram()[index].kind() == TCPRD9i::OpDescriptor::kRow)
    return std::make_unique<TCPRD9i::ScopedOpBody>(index, TCPRD9i::RowFunction());
  return std::make_unique<TCPRD9i::ScopedOpBody>(index, TCPRD9i::WholeFunction());
}

}  // namespace rack_test
