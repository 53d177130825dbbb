// Working files are reopened by name only as the files the conversion
// created. Another user who may write the target's folder swaps one, just
// before one of its reopens (a copy into it, SQLite's opens, VACUUM INTO the
// finished file, the rack import's temporaries, the rename over the target),
// for a link to a file of root's, a link to nowhere or a file of their own:
// the conversion fails naming it, nothing is written through the link,
// nothing is created where it points, the target keeps its bytes. Every
// reopen of every kind of source is tried, as the conversion itself reports
// them through the seam. A target or source reached through a linked folder
// converts as any other.
#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/reopen_swaps.h"
#include "support/scratch.h"

// The exports of the library linked into this program, whose seam the test
// sets (Ferrule.so has its own).
extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" void QLR_GetLastError(int* code, const char** text);
extern "C" void QLR_GetPostConversionNotes(char* buffer, int* size);

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::QueryText;
using ko_test::ReadFileBytes;
using ko_test::Reopen;
using ko_test::Swap;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kRack[] = "com.korvo.mixer.TCTS";
const char kOrca[] = "com.korvo.mixer.orca";

std::string StaticLastError() {
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  return text ? text : "";
}

// The error and the notes after it: a rack stage that fails tells why in a
// note.
std::string StaticReport() {
  int size = 0;
  QLR_GetPostConversionNotes(nullptr, &size);
  std::string notes(static_cast<size_t>(size), '\0');
  if (size > 0) QLR_GetPostConversionNotes(&notes[0], &size);
  return StaticLastError() + "\n" + notes.c_str();
}

std::string Version(const std::string& path) {
  return QueryText(path, "SELECT schema_version_major || '.' || schema_version_minor FROM info "
                         "WHERE id = 0");
}

const char kPreviousTarget[] = "CREATE TABLE kept (a); INSERT INTO kept VALUES (1);";

// Each is converted to 3.20 of its application.
struct SourceKind {
  const char* name;
  const char* file;  // in the scratch folder
  const char* app;
};

const SourceKind kSources[] = {
    {"a session", "source.session", kPavane},
    // Copied through SQLite's backup; the finished file reopened for its mode.
    {"a session with commits in its log", "source.session", kPavane},
    {"a tcxs file", "show.tcxs", kRack},
    // Upgraded to 1.5 in a temporary copy first.
    {"a rack database 1.0", "rack.db", kRack},
};

using Writer = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// Writes the source of `kind` into `dir`; returns the connection that keeps
// commits in its log while the conversion runs, if any.
Writer MakeSource(const SourceKind& kind, const std::string& dir) {
  Writer none(nullptr, &sqlite3_close);
  const std::string path = dir + "/" + kind.file;
  const std::string name = kind.name;
  if (name == "a tcxs file") {
    fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), path);
    return none;
  }
  if (name == "a rack database 1.0") {
    EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "rack_session_1_0.sql"));
    EXPECT_TRUE(ko_test::ExecSql(path, "UPDATE info SET application = 'Tiercel Native', "
                                       "sampling_rate = 48000, network_buffer_size = 64"));
    return none;
  }
  EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "session_3_16.sql"));
  if (name == "a session") return none;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Writer writer(db, &sqlite3_close);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                         "UPDATE info SET session_notes = 'only in the log' WHERE id = 0;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  return writer;
}

uint8_t Convert(const std::string& source, const std::string& target, const SourceKind& kind) {
  return QLR_ConvertSession(source.c_str(), target.c_str(), kind.app, 3, 20);
}

class WorkingFileLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    target_ = dir_ + "/target.session";
    victim_ = dir_ + "/victim";
    nowhere_ = dir_ + "/nowhere";
    ASSERT_NO_FATAL_FAILURE(ko_test::MakeVictim(victim_));
  }

  std::string dir_, target_, victim_, nowhere_;
};

TEST_F(WorkingFileLinks, AWorkingFileSwappedBeforeAnyReopenFailsTheConversionCleanly) {
  for (const SourceKind& kind : kSources) {
    SCOPED_TRACE(kind.name);
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path() != victim_) fs::remove(entry.path());
    const Writer writer = MakeSource(kind, dir_);
    const std::string source = dir_ + "/" + kind.file;
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target_, kPreviousTarget));
    const std::string previous = ReadFileBytes(target_);
    const std::vector<std::string> files = FilesIn(dir_);

    ko_test::ReopenSwapper swapper(victim_, nowhere_);
    // Untouched, the conversion tells every reopen, and succeeds.
    ASSERT_EQ(Convert(source, target_, kind), 1) << StaticLastError();
    const std::vector<Reopen> reopens = swapper.seen();
    ASSERT_FALSE(reopens.empty());
    std::vector<int> per_file;
    for (const Reopen& r : reopens) {
      if (per_file.size() <= size_t(r.file)) per_file.resize(r.file + 1);
      per_file[r.file] = std::max(per_file[r.file], r.count);
    }
    // A source with a log is first read for its version, as a query reads
    // it, from a copy in the temporary folder: opened once. Then the first
    // file beside the target (the copy of the source, or the import's
    // temporary) filled and read; the one the steps work in filled, opened
    // and read by the checks; last the finished one, vacuumed into, read
    // back and then renamed over the target.
    const size_t first = writer ? 1 : 0;
    if (writer) {
      EXPECT_EQ(per_file[0], 1);
    }
    EXPECT_GE(per_file.size(), first + 2);
    EXPECT_GE(per_file[first], 2);
    EXPECT_GE(*std::max_element(per_file.begin(), per_file.end() - 1), 3);
    EXPECT_EQ(reopens.back().file, int(per_file.size()) - 1);
    EXPECT_GE(reopens.back().count, 3);
    EXPECT_EQ(Version(target_), "3.20");
    if (writer) {
      EXPECT_EQ(QueryText(target_, "SELECT session_notes FROM info WHERE id = 0"), "only in the log");
    }
    for (const char* side : {"-wal", "-shm"}) fs::remove(target_ + side);
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target_, kPreviousTarget));

    for (const Reopen& at : reopens) {
      for (const Swap how : {Swap::kLinkToVictim, Swap::kLinkToNowhere, Swap::kOtherFile}) {
        SCOPED_TRACE("file " + std::to_string(at.file) + ", reopen " + std::to_string(at.count) +
                     ", swapped for " + ko_test::SwapName(how));
        swapper.Arm(at, how);
        EXPECT_EQ(Convert(source, target_, kind), 0);
        const std::string swapped = swapper.swapped();
        ASSERT_FALSE(swapped.empty()) << "the reopen did not come again";
        ko_test::ExpectSwapRefused(StaticReport(), swapped, victim_, nowhere_);
        EXPECT_TRUE(ReadFileBytes(target_) == previous) << "the target changed";
        EXPECT_EQ(FilesIn(dir_), files);
      }
    }
  }
}

// The working files lie in the folder as resolved once, so SQLite's refusal
// of any link in a path never meets the link to the folder; a source is no
// working file and may be reached through links of every kind.
TEST_F(WorkingFileLinks, ATargetOrSourceInALinkedFolderConverts) {
  ASSERT_NE(ko_test::Ferrule().handle, nullptr) << ko_test::Ferrule().load_error;
  const std::string real = dir_ + "/real";
  const std::string linked = dir_ + "/linked";
  fs::create_directory(real);
  fs::create_directory_symlink("real", linked);
  struct Case {
    const char* name;
    const char* fixture;
    const char* app;
    int major, minor;
  };
  const Case cases[] = {
      {"session.session", "session_3_16.sql", kPavane, 3, 20},
      {"show.tcxs", nullptr, kRack, 3, 20},
      // Down through the legacy library, which makes a working file of its own.
      {"orca.session", "session_3_16.sql", kOrca, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = real + "/" + c.name;
    if (c.fixture) {
      ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, c.fixture));
      if (std::string(c.app) == kOrca) {
        ASSERT_TRUE(ko_test::ExecSql(source, std::string("UPDATE info SET application_type = '") +
                                                 kOrca + "'"));
      }
    } else {
      fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), source);
    }
    const std::string source_link = dir_ + "/link-to-" + c.name;
    fs::create_symlink(source, source_link);
    const std::string target = linked + "/target-of-" + std::string(c.name) + ".session";
    for (const std::string& from : {linked + "/" + c.name, source_link}) {
      SCOPED_TRACE(from);
      const ko_test::FerruleLibrary& ferrule = ko_test::Ferrule();
      ASSERT_EQ(ferrule.convert(from.c_str(), target.c_str(), c.app, c.major, c.minor), 1)
          << ferrule.LastError().second;
      EXPECT_EQ(Version(target), std::to_string(c.major) + "." + std::to_string(c.minor));
      EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok");
      EXPECT_FALSE(fs::is_symlink(target));
    }
  }
  EXPECT_EQ(FilesIn(real),
            (std::vector<std::string>{"orca.session", "session.session", "show.tcxs",
                                      "target-of-orca.session.session",
                                      "target-of-session.session.session",
                                      "target-of-show.tcxs.session"}));
}

}  // namespace
