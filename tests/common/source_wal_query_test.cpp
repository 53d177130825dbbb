// A query reads a source in write-ahead-log mode from a copy, never in
// place: in that mode the reader's lock holds off no writer and no
// checkpoint, and SQLite reading the source would keep its "-wal" and
// "-shm" beside it. With or without a log beside it (a writer's, in another
// process or in this one), a status query leaves the source's folder as it
// was, name for name and byte for byte, and a host in this process keeps
// its locks; and what a query reads stays as of one moment while a writer
// commits and checkpoints into the main file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "common/source_snapshot.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"
#include "support/session_writer.h"

extern "C" uint8_t QLR_GetSessionCompatibilityStatus(const char*, const char*, int, int, bool*,
                                                     bool*);
extern "C" void QLR_GetLastError(int* code, const char** text);

namespace {

namespace fs = std::filesystem;
using ko_test::Checkpoint;
using ko_test::Journal;

const char kPavane[] = "com.korvo.mixer.pavane";

// Every entry of a folder: its inode, owner, mode, size and bytes. Read in
// a child process: a descriptor of the source closed here would drop the
// locks a host in this process holds on it.
std::string FolderAsItIs(const std::string& folder) {
  int out[2];
  if (pipe(out) != 0) return "<no pipe>";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::ostringstream said;
    for (const std::string& name : ko_test::FilesIn(folder)) {
      struct stat st {};
      const std::string path = folder + "/" + name;
      if (lstat(path.c_str(), &st) != 0) {
        said << name << " gone\n";
        continue;
      }
      said << name << " inode " << st.st_ino << " owner " << st.st_uid << ":" << st.st_gid
           << " mode " << std::oct << st.st_mode << std::dec << " size " << st.st_size
           << " bytes " << std::hash<std::string>()(ko_test::ReadFileBytes(path)) << "\n";
    }
    const std::string text = said.str();
    _exit(write(out[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return "<not read>";
  return text;
}

// A 3.16 session in WAL mode with table writer_rows, its connections closed:
// nothing beside it.
void MakeWalSession(const std::string& path) {
  ASSERT_TRUE(ko_test::CreateSession316(path));
  ASSERT_TRUE(ko_test::ExecSql(path,
                               "CREATE TABLE writer_rows (n INTEGER NOT NULL);"
                               "PRAGMA journal_mode = WAL;"));
  ASSERT_EQ(ko_test::FilesIn(fs::path(path).parent_path()),
            std::vector<std::string>{fs::path(path).filename().string()});
}

// The status query's answer, or its error.
std::string Query(const std::string& source) {
  bool supported = false, needs = false;
  if (!QLR_GetSessionCompatibilityStatus(source.c_str(), kPavane, 3, 20, &supported, &needs)) {
    int code = 0;
    const char* text = nullptr;
    QLR_GetLastError(&code, &text);
    return std::string("error: ") + (text ? text : "");
  }
  return std::string("supported ") + (supported ? "yes" : "no") + ", needs conversion " +
         (needs ? "yes" : "no");
}

// Rows of writer_rows as the file alone holds them, read without a lock
// and without making anything beside it.
std::string RowsIn(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::string rows = "<error>";
  const std::string uri = "file:" + path + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
          SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM writer_rows", -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    rows = std::to_string(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

class SourceWalQuery : public ::testing::Test {
 protected:
  // A WAL session in a 0755 folder of the test's own, where a query of a
  // rollback session would read it in place.
  void SetUp() override {
    fs::create_directories(folder_);
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    MakeWalSession(source_);
  }

  std::string root_ = ko_test::ScratchDir();
  std::string folder_ = root_ + "/own";
  std::string source_ = folder_ + "/wal.session";
};

TEST_F(SourceWalQuery, AQueryLeavesTheFolderAsItWasWithOrWithoutALog) {
  const std::string answer = "supported yes, needs conversion yes";
  {
    SCOPED_TRACE("no log: every connection closed");
    const std::string before = FolderAsItIs(folder_);
    EXPECT_EQ(Query(source_), answer);
    EXPECT_EQ(FolderAsItIs(folder_), before);
  }
  {
    SCOPED_TRACE("a writer in another process holding its log, a commit in it");
    ko_test::WriterOptions options;
    options.checkpoint = Checkpoint::kNone;
    options.commits = 1;
    ko_test::SessionWriter writer(source_, Journal::kWal, 0, options);
    ASSERT_TRUE(writer.ready()) << writer.said();
    ASSERT_TRUE(fs::exists(source_ + "-wal"));
    ASSERT_TRUE(fs::exists(source_ + "-shm"));
    const std::string before = FolderAsItIs(folder_);
    EXPECT_EQ(Query(source_), answer);
    EXPECT_EQ(FolderAsItIs(folder_), before);
    EXPECT_EQ(writer.Stop(), 1) << writer.said();
  }
  {
    SCOPED_TRACE("a host in this process holding a read transaction");
    sqlite3* host = nullptr;
    ASSERT_EQ(sqlite3_open(source_.c_str(), &host), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(host, "BEGIN; SELECT count(*) FROM writer_rows;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_TRUE(fs::exists(source_ + "-wal"));
    const std::string before = FolderAsItIs(folder_);
    EXPECT_EQ(Query(source_), answer);
    EXPECT_EQ(FolderAsItIs(folder_), before);
    // Another process's close removes the log only where it may lock the
    // file alone: the host's lock still keeps it out.
    ko_test::WriterOptions options;
    options.checkpoint = Checkpoint::kAuto;
    options.commits = 1;
    {
      ko_test::SessionWriter writer(source_, Journal::kWal, 0, options);
      ASSERT_TRUE(writer.ready()) << writer.said();
      EXPECT_GE(writer.Stop(), 1) << writer.said();
    }
    EXPECT_TRUE(fs::exists(source_ + "-wal")) << "the host's lock was lost to the query";
    EXPECT_EQ(sqlite3_exec(host, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_close(host), SQLITE_OK);
  }
  EXPECT_EQ(ko_test::QueryText(source_, "PRAGMA integrity_check"), "ok");
}

// A query's reading is as of one moment: a writer that commits and
// checkpoints into the main file once the query has taken its reading
// changes nothing the query reads. In rollback mode the query's lock holds
// the writer off; in WAL mode nothing does, so the query reads a copy.
TEST_F(SourceWalQuery, WhatAQueryReadsStaysAsOfOneMomentWhileAWriterCheckpoints) {
  const std::string before = FolderAsItIs(folder_);
  source_snapshot::SourceSnapshot reading(source_, root_ + "/anchor.session",
                                          source_snapshot::Purpose::kQuery);
  EXPECT_EQ(FolderAsItIs(folder_), before) << "the query made something beside the source";
  ASSERT_EQ(RowsIn(reading.path()), "0");
  ko_test::WriterOptions options;
  options.checkpoint = Checkpoint::kTruncate;
  options.commits = 1;
  ASSERT_TRUE(ko_test::CommitThenDie(source_, Journal::kWal, options));
  ASSERT_EQ(RowsIn(source_), "1") << "the checkpoint did not reach the main file";
  EXPECT_EQ(RowsIn(reading.path()), "0") << "the query read a commit made after its reading";
  reading.Discard();
}

}  // namespace
