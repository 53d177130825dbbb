// The legacy step and its loader: the library found under $ProgramData's
// "Korvo Labs/Session Converters", the arguments it receives, a downgrade
// in place, and the failures of a missing library, a library
// without the export and a library that reports 0. The recording stand-in
// (fake_gimbal.c) shows what crosses; the real Gimbal_2_18.so is used
// through Ferrule's own export.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "engine/session/schema_generation.h"
#include "engine/steps/legacy/external_converter.h"
#include "engine/steps/legacy/gimbal_2_18.h"
#include "engine/steps/step_registry.h"
#include "fixtures/session_from_sql.h"
#include "platform/port.h"
#include "support/paused_conversion.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" void QLR_GetLastError(int* code, const char** text);
extern "C" void QLR_SetProgressBarCallback(bool (*)(void*, uint64_t, uint64_t), void*);

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::ReadFileBytes;

const char kApp[] = "com.korvo.mixer.orca";

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class RequestInfo : public ISessionInfo {
 public:
  SchemaGeneration GetSchemaGeneration() override { return DB_Orca; }
  ApplicationType GetTargetApplicationType() override { return eOrcaAppType; }
  const ConversionRequest* GetConversionRequest() override { return &request; }
  ConversionRequest request;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// A session of the oldest info layout, with the sixth column that sessions
// written at 1.3 carry when asked for.
void MakeSession(const std::string& path, int major, int minor, bool recalled_scene = false) {
  Sql(path, std::string("CREATE TABLE info (id integer PRIMARY KEY, application_type text, "
                        "schema_version_major integer, schema_version_minor integer, "
                        "session_notes text") +
                (recalled_scene ? ", recalled_scene_number integer" : "") +
                ");INSERT INTO info (id, application_type, schema_version_major, "
                "schema_version_minor) VALUES (0, 'com.korvo.mixer.orca', " +
                std::to_string(major) + ", " + std::to_string(minor) + ");");
}

// "<base>/data", holding `library` as the legacy library; $ProgramData
// points at it while the object lives.
struct LibraryFolder {
  LibraryFolder(const std::string& base, const char* library)
      : root(base + "/data"),
        folder(root + "/Korvo Labs/Session Converters"),
        env("ProgramData", root) {
    fs::remove_all(root);
    fs::create_directories(folder);
    if (library) fs::copy_file(library, folder + "/Gimbal_2_18.so");
  }
  ~LibraryFolder() { fs::remove_all(root); }
  std::string root;
  std::string folder;
  ScopedEnv env;
};

struct FakeCalls {
  explicit FakeCalls(const std::string& dir, const char* result = "1")
      : log(dir + "/calls.log"), log_env("KO_FAKE_GIMBAL_LOG", log),
        result_env("KO_FAKE_GIMBAL_RESULT", result) {}
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string log;
  ScopedEnv log_env;
  ScopedEnv result_env;
};

std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no exception>";
}

// What a load from `folder` without the library there fails with: the
// known first line, the folder and the loader's own reason.
std::string LoadFailure(const std::string& folder) {
  return "Failed to load external converter 'Gimbal_2_18'\nFolder searched: " + folder +
         "\nLoader: " + folder + "/Gimbal_2_18.so: cannot open shared object file: No such file or "
         "directory";
}

// The test's scratch folder: sessions go to "<scratch>/work".
struct Scratch {
  std::string base = ko_test::ScratchDir();
  std::string work = MakeDir(base + "/work");
  static std::string MakeDir(const std::string& d) {
    fs::create_directories(d);
    return d;
  }
};

TEST(LegacyStep, IsRegisteredAtChainIndexZero) {
  ASSERT_TRUE(StepRegistry::Global().Has(0));
  RequestInfo info;
  CGimbal_2_18 step(nullptr, &info);
  EXPECT_EQ(step.GetChainIndex(), 0);
  EXPECT_EQ(step.GetRequiredAppType(), 1);
  EXPECT_EQ(step.GetProgressWeight(), 1);
  const StepVersions v = step.GetVersions();
  EXPECT_EQ(v.low, SchemaVersion(1, 3, 0, 0));
  EXPECT_EQ(v.high, SchemaVersion(2, 18, 0, 0));
}

TEST(LegacyStep, LoaderFolderFollowsProgramData) {
  Scratch scratch;
  LibraryFolder data(scratch.base, nullptr);
  CExternalConverter converter;
  EXPECT_EQ(converter.GetFolder(), data.folder);
  EXPECT_EQ(converter.GetLibraryPath(), data.folder + "/Gimbal_2_18.so");
  EXPECT_EQ(ErrorText([&] { converter.ConvertSession("a", "b", kApp, 2, 18); }),
            "CExternalConverter::ConvertSession() - Object not created.");
  EXPECT_EQ(ErrorText([&] { converter.Load(); }), LoadFailure(data.folder));
  // A folder that cannot be resolved is said so, not searched.
  CExternalConverter nowhere{std::string()};
  EXPECT_EQ(ErrorText([&] { nowhere.Load(); }),
            "Failed to load external converter 'Gimbal_2_18'\nFolder searched: none (the "
            "machine-wide data folder could not be resolved)");
}

TEST(LegacyStep, UpgradePassesPathsIdAndVersion) {
  Scratch scratch;
  LibraryFolder data(scratch.base, KO_FAKE_GIMBAL_SO);
  const std::string dir = scratch.work;
  FakeCalls calls(scratch.base);
  RequestInfo info;
  info.request.source.path = dir + "/old.db";
  info.request.target.path = dir + "/new.db";
  info.request.target.version = SchemaVersion(3, 20, 0, 6);
  WriteFile(info.request.source.path, "session bytes");
  CGimbal_2_18 step(nullptr, &info);
  step.Convert(true);
  EXPECT_EQ(calls.Lines(), std::vector<std::string>{dir + "/old.db|" + dir + "/new.db|" + kApp + "|2|18"});
  EXPECT_EQ(ReadFileBytes(dir + "/new.db"), "session bytes");
  // A target below 2.18 is asked of the library itself, not 2.18.
  info.request.target.version = SchemaVersion(2, 14, 0, 0);
  CGimbal_2_18 below(nullptr, &info);
  below.Convert(true);
  EXPECT_EQ(calls.Lines().back(), dir + "/old.db|" + dir + "/new.db|" + kApp + "|2|14");
}

// Down, the library converts the working file in place: no second file is
// written beside it, and the lock its holder has on it stays.
TEST(LegacyStep, DowngradeConvertsTheTargetInPlace) {
  Scratch scratch;
  LibraryFolder data(scratch.base, KO_FAKE_GIMBAL_SO);
  const std::string dir = scratch.work;
  FakeCalls calls(scratch.base);
  RequestInfo info;
  info.request.target.path = dir + "/show.db";
  info.request.target.version = SchemaVersion(2, 12, 0, 0);
  WriteFile(info.request.target.path, "converted at 2.18");
  // A file of the user's that merely has the obvious temporary name.
  WriteFile(dir + "/show.db.tmp", "keep me");
  CGimbal_2_18 step(nullptr, &info);
  step.Convert(false);

  EXPECT_EQ(calls.Lines(), std::vector<std::string>{dir + "/show.db|" + dir + "/show.db|" + kApp + "|2|12"});
  EXPECT_EQ(ReadFileBytes(dir + "/show.db"), "converted at 2.18");
  EXPECT_EQ(ReadFileBytes(dir + "/show.db.tmp"), "keep me");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"show.db", "show.db.tmp"}));
}

TEST(LegacyStep, FailuresNameTheirCause) {
  Scratch scratch;
  const std::string dir = scratch.work;
  RequestInfo info;
  info.request.source.path = dir + "/old.db";
  info.request.target.path = dir + "/new.db";
  info.request.target.version = SchemaVersion(2, 12, 0, 0);
  WriteFile(info.request.source.path, "source");
  WriteFile(info.request.target.path, "target");
  {
    RequestInfo empty;
    CGimbal_2_18 step(nullptr, &empty);
    EXPECT_EQ(ErrorText([&] { step.Upgrade(); }),
              "CGimbal_2_18::Upgrade() - Converter was not initialized with file names");
    EXPECT_EQ(ErrorText([&] { step.Downgrade(); }),
              "CGimbal_2_18::Downgrade() - Converter was not initialized");
  }
  {
    LibraryFolder data(scratch.base, KO_FAKE_GIMBAL_SO);
    FakeCalls calls(scratch.base, "0");
    CGimbal_2_18 step(nullptr, &info);
    EXPECT_EQ(ErrorText([&] { step.Upgrade(); }),
              "CGimbal_2_18::Upgrade() - External converter of earlier version failed to convert file");
    EXPECT_EQ(ErrorText([&] { step.Downgrade(); }),
              "CGimbal_2_18::Downgrade() - External converter of earlier version failed to convert file");
    // Nothing else was written; the manager discards its working file.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"new.db", "old.db"}));
  }
  {
    LibraryFolder data(scratch.base, KO_GIMBAL_WITHOUT_EXPORT_SO);
    CGimbal_2_18 step(nullptr, &info);
    EXPECT_EQ(ErrorText([&] { step.Upgrade(); }),
              "CExternalConverter::ConvertSession() - Could not find proc in lib");
  }
  {
    LibraryFolder data(scratch.base, nullptr);
    CGimbal_2_18 step(nullptr, &info);
    EXPECT_EQ(ErrorText([&] { step.Upgrade(); }), LoadFailure(data.folder));
    EXPECT_EQ(ErrorText([&] { step.Downgrade(); }), LoadFailure(data.folder));
  }
  EXPECT_EQ(ReadFileBytes(info.request.source.path), "source");
  EXPECT_EQ(ReadFileBytes(info.request.target.path), "target");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"new.db", "old.db"}));
}

// Through Ferrule's export with the real legacy library. Its step bodies are
// not built yet, so every walk reports 0 and the conversion fails with the
// step's text; the source never changes.
std::string LastError() {
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  return text ? text : "";
}

TEST(LegacyStepThroughExport, RealLibraryAndMissingOrIncompleteOnes) {
  struct Case {
    const char* library;
    const char* upgrade_error;
  };
  const Case cases[] = {
      {KO_GIMBAL_SO,
       "CGimbal_2_18::Upgrade() - External converter of earlier version failed to convert file"},
      {nullptr, nullptr},  // the load failure
      {KO_GIMBAL_WITHOUT_EXPORT_SO, "CExternalConverter::ConvertSession() - Could not find proc in lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library ? c.library : "no library");
    Scratch scratch;
    LibraryFolder data(scratch.base, c.library);
    const std::string dir = scratch.work;
    MakeSession(dir + "/s210.db", 2, 10);
    const std::string before = ReadFileBytes(dir + "/s210.db");
    EXPECT_EQ(QLR_ConvertSession((dir + "/s210.db").c_str(), (dir + "/t.db").c_str(), kApp, 2, 18), 0);
    EXPECT_EQ(LastError(), c.upgrade_error ? c.upgrade_error : LoadFailure(data.folder));
    EXPECT_EQ(ReadFileBytes(dir + "/s210.db"), before);
    // Whatever the library left in the working file went with it.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"s210.db"}));
  }
}

TEST(LegacyStepThroughExport, DowngradeKeepsUsersTmpFile) {
  Scratch scratch;
  LibraryFolder data(scratch.base, KO_GIMBAL_SO);
  const std::string dir = scratch.work;
  MakeSession(dir + "/s218.db", 2, 18);
  const std::string before = ReadFileBytes(dir + "/s218.db");
  WriteFile(dir + "/t.db.tmp", "keep me");
  EXPECT_EQ(QLR_ConvertSession((dir + "/s218.db").c_str(), (dir + "/t.db").c_str(), kApp, 2, 12), 0);
  EXPECT_EQ(LastError(),
            "CGimbal_2_18::Downgrade() - External converter of earlier version failed to convert file");
  EXPECT_EQ(ReadFileBytes(dir + "/s218.db"), before);
  EXPECT_EQ(ReadFileBytes(dir + "/t.db.tmp"), "keep me");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"s218.db", "t.db.tmp"}));
}

// The deliverables as a host meets them: Ferrule.so loads Gimbal_2_18.so by
// itself, and neither binds to the other's copies of shared code.
TEST(LegacyStepThroughExport, FerruleLibraryLoadsLegacyLibrary) {
  Scratch scratch;
  const std::string dir = scratch.work;
  MakeSession(dir + "/s210.db", 2, 10);
  const std::string before = ReadFileBytes(dir + "/s210.db");
  void* ferrule = ko_port::LoadLibrary(KO_FERRULE_SO);
  ASSERT_NE(ferrule, nullptr) << ko_port::LastLoaderError();
  auto convert = reinterpret_cast<uint8_t (*)(const char*, const char*, const char*, int, int)>(
      ko_port::FindSymbol(ferrule, "QLR_ConvertSession"));
  auto last_error = reinterpret_cast<void (*)(int*, const char**)>(
      ko_port::FindSymbol(ferrule, "QLR_GetLastError"));
  ASSERT_TRUE(convert && last_error);
  int code = 0;
  const char* text = nullptr;
  {
    LibraryFolder data(scratch.base, KO_GIMBAL_SO);
    EXPECT_EQ(convert((dir + "/s210.db").c_str(), (dir + "/t.db").c_str(), kApp, 2, 18), 0);
    last_error(&code, &text);
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(text,
                 "CGimbal_2_18::Upgrade() - External converter of earlier version failed to convert file");
    EXPECT_FALSE(fs::exists(dir + "/t.db"));
  }
  {
    LibraryFolder data(scratch.base, nullptr);
    EXPECT_EQ(convert((dir + "/s210.db").c_str(), (dir + "/u.db").c_str(), kApp, 2, 18), 0);
    last_error(&code, &text);
    EXPECT_EQ(std::string(text ? text : ""), LoadFailure(data.folder));
  }
  EXPECT_EQ(ReadFileBytes(dir + "/s210.db"), before);
  ko_port::FreeLibrary(ferrule);
}

// Sessions the legacy library writes at 1.3 carry a sixth info column; they
// are sessions of the oldest layout and reach the legacy step.
TEST(LegacyStepThroughExport, SixColumnInfoOfOldestLayoutIsAccepted) {
  Scratch scratch;
  const std::string dir = scratch.work;
  MakeSession(dir + "/s13.db", 1, 3, /*recalled_scene=*/true);
  {
    sqlite3* d = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/s13.db").c_str(), &d), SQLITE_OK);
    EXPECT_EQ(ReadSchemaGenerationOf(d), DB_Orca);
    sqlite3_close(d);
  }
  // Any other sixth column is still unknown.
  Sql(dir + "/other.db", "CREATE TABLE info (id, application_type, schema_version_major, "
                         "schema_version_minor, session_notes, extra)");
  {
    sqlite3* d = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/other.db").c_str(), &d), SQLITE_OK);
    EXPECT_EQ(ErrorText([&] { ReadSchemaGenerationOf(d); }),
              "Unknown schema generation - unexpected columns count for table 'info'");
    sqlite3_close(d);
  }
  LibraryFolder data(scratch.base, KO_GIMBAL_SO);
  EXPECT_EQ(QLR_ConvertSession((dir + "/s13.db").c_str(), (dir + "/t.db").c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(LastError(),
            "CGimbal_2_18::Upgrade() - External converter of earlier version failed to convert file");
}

// A conversion on the legacy road, held just after the legacy library wrote
// its working file, onto a target whose name reads like a working file of
// "t.db"; meanwhile another conversion onto "t.db" cleans up beside it. The
// held one's files all stay locked and untouched, and it finishes.
TEST(LegacyStepThroughExport, AHeldConversionKeepsItsFilesWhateverItsTargetIsCalled) {
  Scratch scratch;
  LibraryFolder data(scratch.base, KO_GIMBAL_SO);
  const std::string legacy = scratch.base + "/legacy.session";
  ASSERT_TRUE(ko_test::CreateLegacySession212(legacy));
  const std::string other_source = scratch.base + "/source_3_16.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(other_source, "session_3_16.sql"));

  for (const char* leaf : {"t.db.abc1.converting", "t.db.abcdefgh1.converting"}) {
    SCOPED_TRACE(leaf);
    const std::string dir = Scratch::MakeDir(scratch.work + "/" + leaf + ".folder");
    const std::string held = dir + "/" + leaf;
    // The legacy step is the first: the first progress call follows it.
    ko_test::PausedConversion conversion(&QLR_SetProgressBarCallback, [&] {
      return QLR_ConvertSession(legacy.c_str(), held.c_str(), kApp, 3, 20) == 1;
    });
    const bool paused = conversion.paused();
    EXPECT_TRUE(paused);
    std::vector<std::string> working;
    for (const std::string& name : FilesIn(dir))
      if (name.size() > 11 && name.compare(name.size() - 11, 11, ".converting") == 0)
        working.push_back(name);
    if (paused) {
      // The conversion's own folders: one holding the file the library
      // wrote, one the copy of the source it read.
      EXPECT_EQ(working.size(), 2u);
      for (const std::string& name : working) {
        EXPECT_EQ(FilesIn(dir + "/" + name).size(), 1u) << name;
        EXPECT_NE(ko_port::HolderOfFolder(dir + "/" + name), ko_port::FlockHolder::kNobody)
            << name;
      }
      const std::string other = dir + "/t.db";
      EXPECT_EQ(QLR_ConvertSession(other_source.c_str(), other.c_str(), "com.korvo.mixer.pavane",
                                   3, 20),
                1)
          << LastError();
    }
    int status = 0;
    ASSERT_TRUE(conversion.Resume(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ko_test::QueryText(held, "SELECT schema_version_major || '.' || schema_version_minor FROM info"),
              "3.20");
    EXPECT_EQ(ko_test::QueryText(held, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"t.db", leaf}));
  }
}

}  // namespace
