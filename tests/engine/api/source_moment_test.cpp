// A conversion reads its source as of one commit, while the source's owner
// keeps committing to it: on the mixer road, the legacy road down and
// through the legacy library alone, with the source in rollback or WAL mode,
// in its owner's folder (0755) or in one anyone may write (1777). Each
// commit adds row n and sets info.session_notes to n, so a result read as
// of one commit holds max(n) = count(n) = session_notes. At 10 commits a
// second every conversion converts; as fast as the writer can, one may be
// refused, but not every one, and a healthy source is never called
// corrupted. And a source
// whose writer died in the middle of a transaction, a hot journal beside
// it, converts to the state before that transaction, the source and its
// journal keeping their bytes.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/qlr_exports.h"
#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"
#include "support/session_writer.h"
#include "support/timed_conversion.h"

namespace {

namespace fs = std::filesystem;
using ko_test::Journal;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kOrca[] = "com.korvo.mixer.orca";
// Conversions per case, each given a minute; no new one is started once
// the case has taken 90 s (a reader may wait long for a writer that never
// pauses).
const int kConversionsPerCase = 6;
const int kConversionSeconds = 60;
const auto kCaseTime = std::chrono::seconds(90);

// Who converts.
enum class Library { kFerrule, kLegacy };

struct Road {
  const char* name;
  Library library;
  const char* app;
  int major, minor;
  bool (*make_source)(const std::string& path);
};

const Road kRoads[] = {
    {"MixerRoadUp", Library::kFerrule, kPavane, 3, 20,
     [](const std::string& path) { return ko_test::CreateSession316(path); }},
    {"LegacyRoadDown", Library::kFerrule, kOrca, 2, 12,
     [](const std::string& path) { return ko_test::CreateSession316(path, kOrca); }},
    {"LegacyLibraryAlone", Library::kLegacy, kOrca, 2, 18,
     [](const std::string& path) { return ko_test::CreateLegacySession212(path); }},
};

// The built legacy library, loaded as a host loads it.
QLR_ConvertSession_t LegacyConvert() {
  static void* handle = dlopen(KO_GIMBAL_SO, RTLD_NOW | RTLD_LOCAL);
  return handle ? reinterpret_cast<QLR_ConvertSession_t>(dlsym(handle, "QLR_ConvertSession"))
                : nullptr;
}

// The conversion of `source` into `target` on `road`, run in a child: its
// result, and the last error (Ferrule) or what the library wrote to its
// standard error, kept in `said_file` (the legacy library).
ko_test::Convert ConvertOn(const Road& road, const std::string& source, const std::string& target,
                           const std::string& said_file) {
  return [&road, source, target, said_file] {
    if (road.library == Library::kFerrule) {
      const ko_test::FerruleLibrary& f = ko_test::Ferrule();
      const int result =
          f.convert(source.c_str(), target.c_str(), road.app, road.major, road.minor);
      return std::make_pair(result, result == 1 ? std::string() : f.LastError().second);
    }
    const int err = open(said_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err >= 0) dup2(err, 2);
    const int result =
        LegacyConvert()(source.c_str(), target.c_str(), road.app, road.major, road.minor);
    return std::make_pair(result, ko_test::ReadFileBytes(said_file));
  };
}

// The three numbers of a writer's state ("max count notes"), checked to be
// one commit's: equal, and a commit the writer made.
void ExpectOneCommit(const std::string& state, long long last) {
  std::istringstream in(state);
  std::string max, count, notes;
  in >> max >> count >> notes;
  const bool one = max == count && count == notes && !max.empty() && max != "<error>";
  EXPECT_TRUE(one) << "max(n) count(n) session_notes: " << state;
  if (one && last > 0) {
    EXPECT_GE(std::stoll(max), 1);
    EXPECT_LE(std::stoll(max), last);
  }
}

bool SaysCorrupted(std::string said) {
  for (char& c : said) c = char(std::tolower(static_cast<unsigned char>(c)));
  return said.find("corrupt") != std::string::npos || said.find("malformed") != std::string::npos;
}

// The source's folder: its owner's alone to write (0755), or anyone's
// (1777), exactly, whatever the umask.
std::string SourceFolder(const std::string& dir, bool shared) {
  const std::string folder = dir + "/source";
  EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(chmod(folder.c_str(), shared ? 01777 : 0755), 0);
  return folder;
}

// Both libraries loaded before any conversion's child is forked, and the
// legacy road pointed at the built legacy library, in the data folder it is
// built into, while the test runs.
template <typename Case>
class SourceMomentTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("ProgramData");
    had_program_data_ = old != nullptr;
    if (old) program_data_ = old;
    setenv("ProgramData", fs::path(KO_GIMBAL_SO).parent_path().parent_path().parent_path().c_str(),
           1);
    ASSERT_NE(ko_test::Ferrule().convert, nullptr) << ko_test::Ferrule().load_error;
    ASSERT_NE(LegacyConvert(), nullptr) << dlerror();
  }
  void TearDown() override {
    if (had_program_data_) setenv("ProgramData", program_data_.c_str(), 1);
    else unsetenv("ProgramData");
  }

 private:
  bool had_program_data_ = false;
  std::string program_data_;
};

struct WriterCase {
  const Road* road;
  Journal journal;
  bool shared;
  int rate;  // commits a second; 0 as fast as the writer can
};

std::vector<WriterCase> WriterCases() {
  std::vector<WriterCase> cases;
  for (const Road& road : kRoads)
    for (const Journal journal : {Journal::kRollback, Journal::kWal})
      for (const bool shared : {false, true})
        for (const int rate : {10, 0}) cases.push_back({&road, journal, shared, rate});
  return cases;
}

std::string Name(const WriterCase& c) {
  return std::string(c.road->name) + (c.journal == Journal::kWal ? "Wal" : "Rollback") +
         (c.shared ? "In1777" : "In0755") +
         (c.rate > 0 ? "At" + std::to_string(c.rate) + "PerSecond" : "FlatOut");
}
void PrintTo(const WriterCase& c, std::ostream* out) { *out << Name(c); }
std::string WriterCaseName(const ::testing::TestParamInfo<WriterCase>& info) {
  return Name(info.param);
}

class OneCommit : public SourceMomentTest<WriterCase> {};

TEST_P(OneCommit, EveryResultHoldsOneCommit) {
  const WriterCase& c = GetParam();
  const std::string dir = ko_test::ScratchDir();
  const std::string source = SourceFolder(dir, c.shared) + "/x.session";
  ASSERT_TRUE(c.road->make_source(source));

  std::vector<ko_test::Outcome> outcomes;
  long long last = -1;
  std::string writer_said;
  {
    ko_test::SessionWriter writer(source, c.journal, c.rate);
    ASSERT_TRUE(writer.ready()) << writer.said();
    const auto end = std::chrono::steady_clock::now() + kCaseTime;
    for (int i = 0; i < kConversionsPerCase && std::chrono::steady_clock::now() < end; ++i) {
      const std::string target = dir + "/target-" + std::to_string(i) + ".session";
      ko_test::TimedConversion conversion(
          ConvertOn(*c.road, source, target, dir + "/said-" + std::to_string(i)),
          kConversionSeconds);
      outcomes.push_back(conversion.Wait());
    }
    last = writer.Stop();
    writer_said = writer.said();
  }
  // The writer waited for every reader: none held it off for 10 s.
  EXPECT_GT(last, 0) << "the writer: " << writer_said;

  int converted = 0;
  std::string failures;
  for (int i = 0; i < int(outcomes.size()); ++i) {
    SCOPED_TRACE("conversion " + std::to_string(i));
    const ko_test::Outcome& o = outcomes[size_t(i)];
    ASSERT_TRUE(o.ended) << "the conversion did not end in time";
    if (o.result == 1) {
      ++converted;
      const std::string target = dir + "/target-" + std::to_string(i) + ".session";
      ko_test::ExpectWholeSessionAt(target, c.road->app, c.road->major, c.road->minor);
      ExpectOneCommit(ko_test::WriterState(target), last);
      continue;
    }
    failures += "\n" + o.said;
    EXPECT_FALSE(SaysCorrupted(o.said)) << "a healthy source called corrupted: " << o.said;
    if (c.rate > 0)
      ADD_FAILURE() << "not converted at " << c.rate << " commits a second: " << o.said;
  }
  EXPECT_GT(converted, 0) << "no conversion of " << outcomes.size() << " converted:" << failures;

  // The source itself: whole, and as of its last commit.
  EXPECT_EQ(ko_test::QueryText(source, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::WriterState(source),
            std::to_string(last) + " " + std::to_string(last) + " " + std::to_string(last));
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SourceMoment, OneCommit, ::testing::ValuesIn(WriterCases()),
                         WriterCaseName);

struct HotJournalCase {
  const Road* road;
  bool shared;
};

std::vector<HotJournalCase> HotJournalCases() {
  std::vector<HotJournalCase> cases;
  for (const Road& road : kRoads)
    for (const bool shared : {false, true}) cases.push_back({&road, shared});
  return cases;
}

std::string Name(const HotJournalCase& c) {
  return std::string(c.road->name) + (c.shared ? "In1777" : "In0755");
}
void PrintTo(const HotJournalCase& c, std::ostream* out) { *out << Name(c); }
std::string HotJournalCaseName(const ::testing::TestParamInfo<HotJournalCase>& info) {
  return Name(info.param);
}

class HotJournal : public SourceMomentTest<HotJournalCase> {};

TEST_P(HotJournal, ConvertsTheStateBeforeTheUnfinishedTransaction) {
  const HotJournalCase& c = GetParam();
  const std::string dir = ko_test::ScratchDir();
  const std::string folder = SourceFolder(dir, c.shared);
  const std::string source = folder + "/x.session";
  ASSERT_TRUE(c.road->make_source(source));
  const int commits = 3;
  ASSERT_TRUE(ko_test::LeaveUnfinishedTransaction(source, commits));
  const std::string main_bytes = ko_test::ReadFileBytes(source);
  const std::string journal_bytes = ko_test::ReadFileBytes(source + "-journal");
  const std::string n = std::to_string(commits);
  {
    // The journal is needed: the file alone holds part of the transaction.
    const std::string alone = dir + "/file-alone.session";
    std::ofstream(alone, std::ios::binary) << main_bytes;
    ASSERT_NE(ko_test::WriterState(alone), n + " " + n + " " + n);
  }
  const std::vector<std::string> beside = ko_test::FilesIn(folder);

  const std::string target = dir + "/target.session";
  ko_test::TimedConversion conversion(ConvertOn(*c.road, source, target, dir + "/said"),
                                      kConversionSeconds);
  const ko_test::Outcome o = conversion.Wait();
  ASSERT_TRUE(o.ended) << "the conversion did not end in time";
  EXPECT_EQ(o.result, 1) << o.said;
  if (o.result == 1) {
    ko_test::ExpectWholeSessionAt(target, c.road->app, c.road->major, c.road->minor);
    EXPECT_EQ(ko_test::WriterState(target), n + " " + n + " " + n);
  }
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == main_bytes) << "the source changed";
  EXPECT_TRUE(ko_test::ReadFileBytes(source + "-journal") == journal_bytes)
      << "the source's journal changed";
  EXPECT_EQ(ko_test::FilesIn(folder), beside);
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SourceMoment, HotJournal, ::testing::ValuesIn(HotJournalCases()),
                         HotJournalCaseName);

}  // namespace
