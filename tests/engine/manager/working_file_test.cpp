// Where a conversion's working files go, seen through whole conversions of
// the built library: a folder held with flock for reasons of its own is an
// ordinary folder to convert into, and a target's folder is refused for the
// length of its path only when SQLite could not open the working files
// there, in the plain words of the refusal, as the path it is given counts:
// through the private folder's descriptor, or by name without /proc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/folder_flock.h"
#include "support/scratch.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;
using ko_test::Ferrule;
using ko_test::FilesIn;
using ko_test::QueryText;
using ko_test::ReadFileBytes;

const char kTooLong[] =
    "Cannot convert session - the target's folder path is too long for a session database";

struct Road {
  const char* name;
  const char* app;
  int major, minor;
  // Writes the source in `dir` and returns its path.
  std::string (*make_source)(const std::string& dir);
};

std::string Session316(const std::string& dir, const char* app) {
  const std::string path = dir + "/source-" + app + ".session";
  EXPECT_TRUE(ko_test::CreateSession316(path, app));
  return path;
}

const Road kMixerRoad = {"the mixer road", "com.korvo.mixer.pavane", 3, 20,
                         [](const std::string& dir) {
                           return Session316(dir, "com.korvo.mixer.pavane");
                         }};
const Road kLegacyRoad = {"the legacy road down", "com.korvo.mixer.orca", 2, 12,
                          [](const std::string& dir) {
                            return Session316(dir, "com.korvo.mixer.orca");
                          }};
// Its temporary lies beside the working file: the deepest working file.
const Road kRackImport = {"the rack import", "com.korvo.mixer.TCTS", 3, 20,
                          [](const std::string& dir) {
                            const std::string path = dir + "/rack.tcxs";
                            fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), path);
                            return path;
                          }};

std::string VersionOf(const std::string& path) {
  return QueryText(path, "SELECT application_type || ' ' || schema_version_major || '.' || "
                         "schema_version_minor FROM info WHERE id = 0");
}

std::string Expected(const Road& road) {
  return std::string(road.app) + " " + std::to_string(road.major) + "." +
         std::to_string(road.minor);
}

class WorkingFileFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Ferrule().handle, nullptr) << Ferrule().load_error;
    dir_ = fs::canonical(ko_test::ScratchDir()).string();
    // The legacy library the build placed beside Ferrule.so.
    const char* old = std::getenv("ProgramData");
    had_program_data_ = old != nullptr;
    if (old) program_data_ = old;
    unsetenv("ProgramData");
  }
  void TearDown() override {
    if (had_program_data_) setenv("ProgramData", program_data_.c_str(), 1);
  }

  // A new folder of the scratch folder's for a source.
  std::string SourceFolder() {
    const std::string folder = dir_ + "/sources-" + std::to_string(++sources_);
    fs::create_directory(folder);
    return folder;
  }

  // A folder below the scratch folder whose path is exactly `length` bytes.
  std::string FolderOfLength(const std::string& name, size_t length) {
    std::string folder = dir_ + "/" + name;
    while (folder.size() < length)
      folder += "/" + std::string(std::min<size_t>(200, length - folder.size() - 1), 'd');
    fs::create_directories(folder);
    EXPECT_EQ(folder.size(), length);
    return folder;
  }

  std::string dir_;
  int sources_ = 0;
  bool had_program_data_ = false;
  std::string program_data_;
};

// `flock DIR command` holds DIR while the command runs: the folder is the
// user's, 0700, and held, yet no conversion's. A conversion into it
// converts, replacing the target whole, and one that fails leaves the
// target byte for byte.
TEST_F(WorkingFileFolders, AFolderHeldWithFlockIsAnOrdinaryFolder) {
  const std::string not_a_session = dir_ + "/not-a-session.session";
  std::ofstream(not_a_session) << "no database at all";
  int n = 0;
  for (const bool elsewhere : {false, true}) {
    for (const Road* road : {&kMixerRoad, &kLegacyRoad}) {
      SCOPED_TRACE(std::string(road->name) +
                   (elsewhere ? ", held by another process" : ", held by this process"));
      const std::string folder = dir_ + "/held-" + std::to_string(++n);
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
      const std::string source = road->make_source(SourceFolder());
      const std::string target = folder + "/target.session";
      ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
      const std::string previous = ReadFileBytes(target);
      const ko_test::FolderFlock held(folder, elsewhere);
      ASSERT_TRUE(held.held());

      EXPECT_EQ(Ferrule().convert(not_a_session.c_str(), target.c_str(), road->app, road->major,
                                  road->minor),
                0);
      EXPECT_EQ(Ferrule().LastError().second.find("working file of a conversion"),
                std::string::npos)
          << Ferrule().LastError().second;
      EXPECT_TRUE(ReadFileBytes(target) == previous) << "the target changed";
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"target.session"});

      ASSERT_EQ(Ferrule().convert(source.c_str(), target.c_str(), road->app, road->major,
                                  road->minor),
                1)
          << Ferrule().LastError().second;
      EXPECT_EQ(VersionOf(target), Expected(*road));
      EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok");
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"target.session"});
    }
  }
}

// SQLite is given "/proc/self/fd/N/..." for every working file: the length
// of the target's folder's path is no matter to it.
TEST_F(WorkingFileFolders, ALongFolderConvertsThroughTheFoldersDescriptor) {
  int n = 0;
  for (const Road* road : {&kMixerRoad, &kLegacyRoad, &kRackImport}) {
    SCOPED_TRACE(road->name);
    const std::string source = road->make_source(SourceFolder());
    const std::string folder = FolderOfLength("long-" + std::to_string(++n), 475);
    const std::string target = folder + "/target.session";
    ASSERT_EQ(Ferrule().convert(source.c_str(), target.c_str(), road->app, road->major,
                                road->minor),
              1)
        << Ferrule().LastError().second;
    EXPECT_EQ(VersionOf(target), Expected(*road));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"target.session"});
  }
}

// Without /proc SQLite is given the working files' paths by name: the
// target's folder, the private folder's name, and in it the deepest working
// file's name, all cut from the target's leaf. With a 108-byte leaf, a
// folder of 215 bytes leaves room for the deepest file's journal, whatever
// the random parts of the names; one of 218 does not, whatever they are. It
// is refused in plain words before anything is written, never left to fail
// inside SQLite.
TEST_F(WorkingFileFolders, WithoutProcAFolderIsRefusedExactlyWhenSqliteCouldNotOpenTheFiles) {
  const std::string leaf = std::string(100, 'l') + ".session";
  ASSERT_EQ(leaf.size(), 108u);
  struct Case {
    size_t folder_length;
    bool converts;
  };
  const Case cases[] = {{215, true}, {218, false}, {291, false}};
  int n = 0;
  for (const Case& c : cases) {
    for (const Road* road : {&kMixerRoad, &kRackImport}) {
      SCOPED_TRACE(std::string(road->name) + ", a folder of " + std::to_string(c.folder_length));
      const std::string source = road->make_source(SourceFolder());
      const std::string folder = FolderOfLength("f" + std::to_string(++n), c.folder_length);
      const std::string target = folder + "/" + leaf;
      ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
      const std::string previous = ReadFileBytes(target);
      const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&]() -> std::string {
        const uint8_t result = Ferrule().convert(source.c_str(), target.c_str(), road->app,
                                                 road->major, road->minor);
        return std::to_string(result) + "\n" + Ferrule().LastError().second;
      });
      if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
      ASSERT_TRUE(run.finished) << run.output;
      if (c.converts) {
        EXPECT_EQ(run.output.substr(0, 2), "1\n") << run.output;
        EXPECT_EQ(VersionOf(target), Expected(*road));
      } else {
        EXPECT_EQ(run.output.substr(0, 2), "0\n") << run.output;
        EXPECT_NE(run.output.find(kTooLong), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("err_code"), std::string::npos) << run.output;
        EXPECT_TRUE(ReadFileBytes(target) == previous) << "the target changed";
      }
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{leaf});
    }
  }
}

}  // namespace
