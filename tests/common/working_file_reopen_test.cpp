// Reopening a working file by name: which files count as held here, the
// folder resolved once so that a link-free path can be demanded, and
// SQLite's own part, that a connection opened without following links
// hands that rule on to what it attaches and so to VACUUM INTO.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "common/working_files.h"
#include "fixtures/session_from_sql.h"
#include "platform/port.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using working_files::HeldFile;
using working_files::IsHeldHere;

// Held from creation until removed, forgotten or taken over; whoever holds it
// when it moves, its identity is the file created.
TEST(WorkingFileReopen, AFileIsHeldHereWhileAHolderLives) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/target.db";
  std::string path;
  {
    HeldFile first(target);
    path = first.path();
    ko_port::FileId id;
    ASSERT_TRUE(IsHeldHere(path, &id));
    EXPECT_TRUE(id == first.id());
    EXPECT_TRUE(ko_port::NamesFile(path, id));
    HeldFile moved(std::move(first));
    EXPECT_TRUE(IsHeldHere(path));
    HeldFile other(target);
    other = std::move(moved);
    EXPECT_TRUE(IsHeldHere(path));
    EXPECT_EQ(other.path(), path);
    other.Forget();
    EXPECT_FALSE(IsHeldHere(path));
    EXPECT_TRUE(fs::exists(path)) << "forgotten, not removed";
  }
  EXPECT_FALSE(IsHeldHere(dir + "/target.db"));
  EXPECT_FALSE(IsHeldHere("")) << "nothing but a working file created here";
}

// A file lent by a caller that holds it elsewhere: held here for the call,
// as the file its name named; a link is not lent.
TEST(WorkingFileReopen, ALentFileIsHeldHereForTheCallOnly) {
  const std::string dir = ko_test::ScratchDir();
  std::string path;
  const int fd = ko_port::CreateOwnerOnlyFile(dir, ".target.db.", ".converting", &path);
  ASSERT_GE(fd, 0);
  {
    working_files::LentFile lent(path);
    EXPECT_EQ(lent.error(), 0);
    ko_port::FileId id;
    ASSERT_TRUE(IsHeldHere(path, &id));
    EXPECT_TRUE(ko_port::NamesFile(path, id));
  }
  EXPECT_FALSE(IsHeldHere(path));
  {
    HeldFile held(dir + "/target.db");
    working_files::LentFile lent(held.path());
    EXPECT_EQ(lent.error(), 0);
  }
  EXPECT_FALSE(IsHeldHere(path));
  const std::string link = dir + "/.target.db.abcdefgh1.converting";
  fs::create_symlink(path, link);
  {
    working_files::LentFile lent(link);
    EXPECT_EQ(lent.error(), ELOOP);
    EXPECT_FALSE(IsHeldHere(link));
  }
  ko_port::RemoveFile(path);
  ko_port::CloseFile(fd);
}

TEST(WorkingFileReopen, TheFolderIsResolvedAndTheLeafKept) {
  const std::string dir = ko_test::ScratchDir();
  const std::string real = fs::canonical(dir).string();
  fs::create_directory(dir + "/real");
  fs::create_directory_symlink("real", dir + "/linked");
  fs::create_symlink("elsewhere.db", dir + "/real/link.db");
  struct Case {
    std::string path, resolved;
  };
  const Case cases[] = {
      {dir + "/linked/target.db", real + "/real/target.db"},
      {dir + "/linked/../real/./target.db", real + "/real/target.db"},
      // A link at the leaf stays: it is what a conversion replaces.
      {dir + "/linked/link.db", real + "/real/link.db"},
      {dir + "/missing/target.db", dir + "/missing/target.db"},
      {"/target.db", "/target.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(working_files::InRealFolder(c.path), c.resolved) << c.path;
}

// What the library relies on from SQLite 3.40: VACUUM INTO opens its file
// with the connection's own flags, so from a connection opened with
// SQLITE_OPEN_NOFOLLOW a link is refused and nothing is created where a
// dangling one points; without the flag both are followed.
TEST(WorkingFileReopen, SqliteHandsNotFollowingLinksOnToVacuumInto) {
  const std::string dir = ko_test::ScratchDir();
  const std::string db = dir + "/db";
  ASSERT_TRUE(ko_test::CreateSessionFromSql(db, "CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
  for (const bool no_follow : {true, false}) {
    SCOPED_TRACE(no_follow ? "no follow" : "follow");
    for (const char* name : {"into", "empty", "nowhere"}) fs::remove(dir + "/" + name);
    std::ofstream(dir + "/empty").close();
    fs::create_symlink("empty", dir + "/into");
    fs::create_symlink("nowhere", dir + "/dangling");
    sqlite3* c = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (no_follow ? SQLITE_OPEN_NOFOLLOW : 0);
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &c, flags, nullptr), SQLITE_OK);
    auto vacuum_into = [&](const char* name) {
      return sqlite3_exec(c, ("VACUUM INTO '" + dir + "/" + name + "'").c_str(), nullptr, nullptr,
                          nullptr);
    };
    const int into = vacuum_into("into");
    const int dangling = vacuum_into("dangling");
    sqlite3_close(c);
    fs::remove(dir + "/dangling");
    EXPECT_EQ(into, no_follow ? SQLITE_CANTOPEN : SQLITE_OK);
    EXPECT_EQ(dangling, no_follow ? SQLITE_CANTOPEN : SQLITE_OK);
    EXPECT_EQ(fs::file_size(dir + "/empty") == 0, no_follow);
    EXPECT_EQ(fs::exists(dir + "/nowhere"), !no_follow);
  }
}

// The layer's own connection to a working file held here follows no link,
// and vacuums into another one only so.
TEST(WorkingFileReopen, AConnectionToAHeldFileFollowsNoLink) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/source.db";
  ASSERT_TRUE(
      ko_test::CreateSessionFromSql(source, "CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
  HeldFile working(dir + "/target.db");
  HeldFile finished(dir + "/target.db");
  mixer_session::copy_session_into(source, working.path());
  mixer_session::SqliteConection plain;
  plain.open_db(source.c_str());
  EXPECT_FALSE(plain.follows_no_link());
  EXPECT_THROW(mixer_session::vacuum_into(plain, finished.path()), std::logic_error);
  plain.close();
  mixer_session::SqliteConection c;
  c.open_db(working.path().c_str());
  EXPECT_TRUE(c.follows_no_link());
  mixer_session::vacuum_into(c, finished.path());
  c.close();
  EXPECT_EQ(ko_test::QueryText(finished.path(), "SELECT a FROM t"), "1");
  EXPECT_TRUE(ko_port::NamesFile(finished.path(), finished.id())) << "written in place";
}

// Removing a database by name removes a link there, never what it names,
// nor changes its bits.
TEST(WorkingFileReopen, RemovingADatabaseRemovesALinkItself) {
  const std::string dir = ko_test::ScratchDir();
  const std::string kept = dir + "/kept";
  std::ofstream(kept) << "kept";
  ASSERT_EQ(chmod(kept.c_str(), 0400), 0);
  fs::create_symlink("kept", dir + "/link.db");
  fs::create_symlink("nowhere", dir + "/dangling.db");
  mixer_session::remove_db_file(dir + "/link.db");
  mixer_session::remove_db_file(dir + "/dangling.db");
  EXPECT_EQ(ko_test::FilesIn(dir), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(ko_test::ReadFileBytes(kept), "kept");
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read);
}

}  // namespace
