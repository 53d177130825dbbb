// The five exports as a host meets them: Ferrule.so loaded by path, every
// call through dlsym. Bad input gets 0, last error -1 and a text, and leaves
// the source as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/api/qlr_exports.h"
#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

using ko_test::Ferrule;
using ko_test::QueryColumn;
using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";

std::vector<std::pair<uint64_t, uint64_t>> g_progress;
// Each call checks that the library hands back the same user pointer given to set_progress, then
// appends the pair, so a test can compare the whole sequence of reports at once.
bool Record(void* user, uint64_t completed, uint64_t total) {
  EXPECT_EQ(user, &g_progress);
  g_progress.emplace_back(completed, total);
  return false;  // ignored by the library
}

class ExportsTest : public ::testing::Test {
 protected:
  // Stops the test before any call if the library did not load or any of the five exports is
  // missing. It then unregisters the progress callback, so one left by an earlier test, such as a
  // throwing one, cannot fire here.
  void SetUp() override {
    const ko_test::FerruleLibrary& f = Ferrule();
    ASSERT_NE(f.handle, nullptr) << f.load_error;
    ASSERT_TRUE(f.convert && f.status && f.last_error && f.notes && f.set_progress);
    dir_ = ko_test::ScratchDir();
    g_progress.clear();
    f.set_progress(nullptr, nullptr);
  }

  // Code and text of the last error ("" for a null text).
  static std::pair<int, std::string> LastError() { return Ferrule().LastError(); }

  // Writes a fresh session from the named fixture into this test's scratch folder and returns its
  // path.
  std::string Session(const std::string& fixture, const std::string& name = "source.session") {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, fixture));
    return path;
  }

  static std::string Version(const std::string& path) {
    return QueryText(path, "SELECT schema_version_major || '.' || schema_version_minor || '.' || "
                           "schema_version_revision || '.' || schema_version_patch FROM info");
  }

  // A finished target is at the expected version, passes integrity_check and has no foreign-key
  // violations; foreign_key_check returning no rows gives an empty column.
  void ExpectFinished(const std::string& path, const std::string& version) {
    EXPECT_EQ(Version(path), version);
    EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryColumn(path, "PRAGMA foreign_key_check"), "");
  }

  std::string dir_;
};

TEST_F(ExportsTest, NullArgumentsAreRefusedWithAFixedText) {
  const ko_test::FerruleLibrary& f = Ferrule();
  const std::string source = Session("session_3_16.sql");
  bool a = true, b = true;
  struct Case {
    const char* name;
    std::function<uint8_t()> call;
    const char* text;
  };
  // Each case passes null in exactly one argument and valid values in all the others, so the
  // expected text pins down which check fired.
  const std::vector<Case> cases = {
      {"convert: source", [&] { return f.convert(nullptr, "t", kPavane, 3, 20); },
       "Invalid argument - source path is null"},
      {"convert: target", [&] { return f.convert(source.c_str(), nullptr, kPavane, 3, 20); },
       "Invalid argument - target path is null"},
      {"convert: id", [&] { return f.convert(source.c_str(), "t", nullptr, 3, 20); },
       "Invalid argument - target application id is null"},
      {"status: source", [&] { return f.status(nullptr, kPavane, 3, 20, &a, &b); },
       "Invalid argument - source path is null"},
      {"status: id", [&] { return f.status(source.c_str(), nullptr, 3, 20, &a, &b); },
       "Invalid argument - target application id is null"},
      {"status: supported", [&] { return f.status(source.c_str(), kPavane, 3, 20, nullptr, &b); },
       "Invalid argument - is-supported output is null"},
      {"status: needed", [&] { return f.status(source.c_str(), kPavane, 3, 20, &a, nullptr); },
       "Invalid argument - needs-conversion output is null"},
  };
  // Every case must return 0 and leave code -1 with exactly that text, not just a part of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(LastError(), std::make_pair(-1, std::string(c.text)));
  }
  // Null outputs of the other three are ignored.
  f.last_error(nullptr, nullptr);
  // These two calls only have to return without crashing; nothing is checked.
  f.notes(nullptr, nullptr);
}

TEST_F(ExportsTest, BadInputFailsWithATextAndLeavesTheSourceUntouched) {
  const std::string good_sql = ko_test::ReadFixtureText("session_3_16.sql");
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* app_id;
    std::string target_folder;
    const char* text;  // a part of the last error
  };
  // Each maker returns a closure that holds its input by value, so the case table can keep it
  // after this lambda returns.
  auto from_sql = [](const std::string& sql) {
    return [sql](const std::string& p) { ASSERT_TRUE(ko_test::CreateSessionFromSql(p, sql)); };
  };
  // Raw bytes, for example 4096 'x' characters, which have no SQLite header, so the library
  // reports "file is not a database".
  auto bytes = [](const std::string& content) {
    return [content](const std::string& p) {
      std::FILE* f = std::fopen(p.c_str(), "wb");
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    };
  };
  // A valid session cut to half its size, so pages the schema refers to are gone and SQLite
  // reports "malformed".
  auto truncated = [&](const std::string& p) {
    ASSERT_TRUE(ko_test::CreateSessionFromSql(p, good_sql));
    std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
  };
  const std::vector<Case> cases = {
      {"not SQLite", bytes(std::string(4096, 'x')), kPavane, "", "file is not a database"},
      {"truncated session", truncated, kPavane, "", "malformed"},
      {"fails quick_check", from_sql(good_sql + "PRAGMA writable_schema=ON; UPDATE sqlite_master SET "
                                                "sql='CREATE TABLE x(a NOT NULL)' WHERE name='x';"
                                                "CREATE TABLE IF NOT EXISTS x(a);"),
       kPavane, "", "Database is corrupted"},
      {"unknown target id", from_sql(good_sql), "com.example.nothing", "",
       "Unrecognized application type: com.example.nothing"},
      {"unknown source id", from_sql(good_sql + "UPDATE info SET application_type='Other App';"),
       kPavane, "", "Unrecognized application type: other app"},
      {"missing source", [](const std::string&) {}, kPavane, "", "No such file"},
      {"target folder missing", from_sql(good_sql), kPavane, "/no/such/folder", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_ + "/source.session";
    // Removing the previous case's file first makes "missing source", whose maker writes nothing,
    // really start with no file.
    std::filesystem::remove(source);
    c.make(source);
    // The quick_check case needs a NULL in x before the schema claims NOT NULL.
    if (std::string(c.name) == "fails quick_check") {
      ASSERT_TRUE(ko_test::CreateSessionFromSql(
          source, good_sql + "CREATE TABLE x(a); INSERT INTO x VALUES (NULL);"
                             "PRAGMA writable_schema=ON; UPDATE sqlite_master SET "
                             "sql='CREATE TABLE x(a NOT NULL)' WHERE name='x';"));
    }
    // Taken before the call, so the check afterwards shows that a failed conversion leaves the
    // source byte for byte as it was.
    const std::string before = ko_test::ReadFileBytes(source);
    // For "target folder missing" this becomes the scratch folder plus /no/such/folder, which does
    // not exist; every other case uses the scratch folder itself.
    const std::string target = dir_ + c.target_folder + "/target.session";
    EXPECT_EQ(Ferrule().convert(source.c_str(), target.c_str(), c.app_id, 3, 20), 0);
    const auto error = LastError();
    EXPECT_EQ(error.first, -1);
    EXPECT_NE(error.second.find(c.text), std::string::npos) << error.second;
    // The error text must fit in 1024 bytes.
    EXPECT_LE(error.second.size(), 1024u);
    EXPECT_EQ(ko_test::ReadFileBytes(source), before);
    // A failed run leaves no partial target behind.
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST_F(ExportsTest, UpgradeThroughTheRealChainWithProgressAndHistory) {
  const std::string source = Session("session_3_16.sql");
  const std::string before = ko_test::ReadFileBytes(source);
  const std::string target = dir_ + "/target.session";
  Ferrule().set_progress(&Record, &g_progress);
  ASSERT_EQ(Ferrule().convert(source.c_str(), target.c_str(), kPavane, 3, 20), 1)
      << LastError().second;
  EXPECT_EQ(LastError(), std::make_pair(0, std::string()));
  ExpectFinished(target, "3.20.0.6");
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
  EXPECT_EQ(g_progress, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_EQ(QueryText(target, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "6");
  const std::string history = QueryText(
      target, "SELECT event || ' ' || description FROM file_history ORDER BY id DESC");
  // rfind(..., 0) == 0 is a prefix test. The history is read newest first, so the conversion's own
  // row must lead the text, and the build text after "built on" is left unchecked.
  EXPECT_EQ(history.rfind("CONVERTER Session upgrade from [3.16.0.2] to [3.20.0.6] by Converter built on ", 0),
            0u) << history;

  // The callback stays registered for the next conversion; a downgrade
  // writes no history row (step 3.20 going down drops the table).
  g_progress.clear();
  const std::string back = dir_ + "/back.session";
  ASSERT_EQ(Ferrule().convert(target.c_str(), back.c_str(), kPavane, 3, 17), 1) << LastError().second;
  ExpectFinished(back, "3.17.0.0");
  // Going from 3.20 down to 3.17 takes three steps, so there are three reports through the same
  // callback.
  EXPECT_EQ(g_progress.size(), 3u);
  EXPECT_EQ(QueryText(back, "SELECT count(*) FROM sqlite_master WHERE name='file_history'"), "0");
}

// The 3.12 fixture goes up two steps and back down, and each target must be whole at its version.
TEST_F(ExportsTest, UpgradeAndDowngradeBetween312And314) {
  const std::string source = Session("steps_3_12_tables.sql");
  const std::string before = ko_test::ReadFileBytes(source);
  const std::string up = dir_ + "/up.session";
  ASSERT_EQ(Ferrule().convert(source.c_str(), up.c_str(), kPavane, 3, 14), 1) << LastError().second;
  ExpectFinished(up, "3.14.0.1");
  const std::string down = dir_ + "/down.session";
  ASSERT_EQ(Ferrule().convert(up.c_str(), down.c_str(), kPavane, 3, 12), 1) << LastError().second;
  ExpectFinished(down, "3.12.0.1");
  // The reference-count triggers of a session that still has internal_routes.
  EXPECT_EQ(QueryText(down, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"),
            QueryText(down, "SELECT CASE WHEN count(*) = 2 THEN 9 ELSE 6 END FROM sqlite_master "
                            "WHERE name IN ('internal_routes', 'snapshot_chainer')"));
  // The source is unchanged even after both runs, since the downgrade reads from the upgraded copy
  // and not from it.
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
}

// Equal versions return 1 with code 0 and create no target file, even when the application id
// differs from the session's.
TEST_F(ExportsTest, SameVersionSucceedsWithoutWritingAnything) {
  const std::string source = Session("session_3_16.sql");
  const std::string target = dir_ + "/target.session";
  // Even for another application type: support is asked only when needed.
  for (const char* id : {kPavane, "com.korvo.mixer.orca"}) {
    EXPECT_EQ(Ferrule().convert(source.c_str(), target.c_str(), id, 3, 16), 1);
    EXPECT_EQ(LastError(), std::make_pair(0, std::string()));
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST_F(ExportsTest, TheSourceAsItsOwnTargetIsRefused) {
  const std::string source = Session("session_3_16.sql");
  const std::string before = ko_test::ReadFileBytes(source);
  // With nothing to convert the call still succeeds, writing nothing.
  EXPECT_EQ(Ferrule().convert(source.c_str(), source.c_str(), kPavane, 3, 16), 1);
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
  // The path differs in text but names the same file, so the refusal shows that the check goes by
  // the file, not by the spelling of the path.
  EXPECT_EQ(Ferrule().convert(source.c_str(), (dir_ + "/./source.session").c_str(), kPavane, 3, 20), 0);
  EXPECT_EQ(LastError(), std::make_pair(-1, std::string("Cannot convert session - the target path "
                                                        "names the source file itself")));
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
}

TEST_F(ExportsTest, UnsupportedConversionIsReportedNotFaked) {
  const std::string source = Session("session_3_16.sql");
  const std::string target = dir_ + "/target.session";
  // A type-3 session cannot go below 2.18, nor to a version no step reaches.
  for (int minor : {12, 99}) {
    // Minor 12 is asked for as 2.12, below the floor in the comment above; 99 is asked for as
    // 3.99, which no step reaches.
    EXPECT_EQ(Ferrule().convert(source.c_str(), target.c_str(), kPavane, minor == 12 ? 2 : 3, minor), 0);
    EXPECT_EQ(LastError(), std::make_pair(-1, std::string("Cannot convert session - requested "
                                                          "conversion is not supported")));
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST_F(ExportsTest, CompatibilityStatus) {
  const std::string source = Session("session_3_16.sql");
  bool supported = true, needed = true;
  // A 3.16 session asked about 3.20 is both supported and in need of conversion.
  ASSERT_EQ(Ferrule().status(source.c_str(), kPavane, 3, 20, &supported, &needed), 1);
  EXPECT_TRUE(supported);
  EXPECT_TRUE(needed);
  // Already at the version: supported, nothing to do.
  ASSERT_TRUE(ko_test::ExecSql(source, "UPDATE info SET schema_version_minor=17, schema_version_patch=0"));
  ASSERT_EQ(Ferrule().status(source.c_str(), kPavane, 3, 17, &supported, &needed), 1);
  EXPECT_TRUE(supported);
  EXPECT_FALSE(needed);
  // An unsupported target is an answer, not an error: the call returns 1, both outputs are false
  // and the last error code stays 0.
  ASSERT_EQ(Ferrule().status(source.c_str(), kPavane, 2, 12, &supported, &needed), 1);
  EXPECT_FALSE(supported);
  EXPECT_FALSE(needed);
  EXPECT_EQ(LastError().first, 0);

  // A source whose info cannot be read is an error, both outputs 0.
  ASSERT_TRUE(ko_test::CreateSessionFromSql(source, "CREATE TABLE other(a);"));
  supported = needed = true;
  EXPECT_EQ(Ferrule().status(source.c_str(), kPavane, 3, 20, &supported, &needed), 0);
  EXPECT_FALSE(supported);
  EXPECT_FALSE(needed);
  EXPECT_EQ(LastError().first, -1);
  EXPECT_EQ(LastError().second.rfind("Could not read table 'info'", 0), 0u);
}

// Whatever a host's callback throws stays inside the library's export.
bool ThrowInt(void*, uint64_t, uint64_t) { throw 42; }
// A std::exception's what() becomes the last error text; a throw of any other type, such as
// ThrowInt's int, gets the generic text instead.
bool ThrowLogicError(void*, uint64_t, uint64_t) { throw std::logic_error("callback failed"); }

TEST_F(ExportsTest, EveryExceptionIsCaughtAtTheExport) {
  const std::string source = Session("session_3_16.sql");
  const std::string target = dir_ + "/target.session";
  // No user pointer is needed, since these callbacks never read it.
  Ferrule().set_progress(&ThrowInt, nullptr);
  EXPECT_EQ(Ferrule().convert(source.c_str(), target.c_str(), kPavane, 3, 20), 0);
  EXPECT_EQ(LastError(), std::make_pair(-1, std::string("Conversion failed with an unknown error")));
  Ferrule().set_progress(&ThrowLogicError, nullptr);
  EXPECT_EQ(Ferrule().convert(source.c_str(), target.c_str(), kPavane, 3, 20), 0);
  EXPECT_EQ(LastError(), std::make_pair(-1, std::string("callback failed")));
  // Unregistered here as well, so the throwing callback cannot reach a later conversion even
  // before the next SetUp runs.
  Ferrule().set_progress(nullptr, nullptr);
}

// Transactions still in the source's write-ahead log reach the target.
TEST_F(ExportsTest, ASourceWithAWriteAheadLogConvertsWithItsLog) {
  const std::string source = Session("session_3_16.sql");
  // The writer stays open through the conversion. With wal_autocheckpoint=0 nothing moves the log
  // into the main file, so the committed note exists only in -wal while the conversion runs.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(source.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                         "UPDATE info SET session_notes='from the log';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string db_before = ko_test::ReadFileBytes(source);
  const std::string wal_before = ko_test::ReadFileBytes(source + "-wal");
  ASSERT_FALSE(wal_before.empty());
  const std::string target = dir_ + "/target.session";
  ASSERT_EQ(Ferrule().convert(source.c_str(), target.c_str(), kPavane, 3, 20), 1) << LastError().second;
  // Both the main file and the log are byte-for-byte the same after the run, so the conversion
  // read the log without checkpointing or rewriting it.
  EXPECT_EQ(ko_test::ReadFileBytes(source), db_before);
  EXPECT_EQ(ko_test::ReadFileBytes(source + "-wal"), wal_before);
  // Closed only after the byte checks, because SQLite checkpoints the log when the last connection
  // closes, which would change the files being compared.
  sqlite3_close(writer);
  ExpectFinished(target, "3.20.0.6");
  // The note committed only to the log reached the target, so the conversion read the source's log
  // as well as its main file.
  EXPECT_EQ(QueryText(target, "SELECT session_notes FROM info"), "from the log");
}

}  // namespace
