// The first look at a source's name decides how it is read, whatever that
// look finds; the name is never followed again. Root runs the host, a
// hundred conversions and a hundred status queries in each case, thirty
// side by side, while the source's name keeps changing under it: another
// user renames its session
// away and back, a FIFO of its own at the session's journal; a valid
// session and a corrupt one (an index that disagrees with its table) take
// turns at the name; a link to the source's folder turns between a folder
// holding the valid one, nothing, and a folder holding the corrupt one. No
// run waits for ever; a conversion that converts holds a whole session,
// never the corrupt one, whose check was run on the other; a status query
// that answers answers about the valid one; any other run is refused in
// plain words, and nothing is left beside a target or in the temporary
// folder. And a name whose lookup fails is refused with the lookup's own
// cause (a missing name with "No such file"), by the host and by the
// library called alone, with nothing made beside the target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/acting_user.h"
#include "support/ferrule_library.h"
#include "support/plain_refusal.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/source_names.h"
#include "support/timed_conversion.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::ActingUser;
using ko_test::QueryText;
using ko_test::ShellQuoted;
using ko_test::User;

const char kPavane[] = "com.korvo.mixer.pavane";
const int kMajor = 3, kMinor = 20;
// What a status query says of the valid session, at 3.16.
const char kAnswer[] = "supported: yes\nneeds conversion: yes\n";
const char kLeaf[] = "x.session";

// Runs per group, all side by side on one name while one user acts on it;
// groups per case.
const int kRunsPerGroup = 10;

enum class Ask { kConversion, kStatus };

const char* AskName(Ask ask) { return ask == Ask::kConversion ? "a conversion" : "a status query"; }

// ko_convert asked about `source`, `tmp` its temporary folder: a conversion
// into `target`, or a status query.
std::string HostCommand(Ask ask, const std::string& source, const std::string& target,
                        const std::string& tmp) {
  std::string command = "exec env -u ProgramData TMPDIR=" + ShellQuoted(tmp) +
                        " SQLITE_TMPDIR=" + ShellQuoted(tmp) + " " + KO_CONVERT_TOOL + " --quiet" +
                        (ask == Ask::kStatus ? " --status" : "") + " -- " + ShellQuoted(source);
  if (ask == Ask::kConversion) command += " " + ShellQuoted(target);
  return command + " " + kPavane + " " + std::to_string(kMajor) + " " + std::to_string(kMinor);
}

// A folder with exactly `mode`, whatever the umask, given to `owner`.
bool MakeFolder(const std::string& path, mode_t mode, const User& owner) {
  return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0 &&
         chown(path.c_str(), owner.uid, owner.gid) == 0;
}

bool GiveTo(const std::string& path, const User& user) {
  return chown(path.c_str(), user.uid, user.gid) == 0;
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool Root() { return geteuid() == 0; }

// The valid session: the example at 3.16, stamped for the mixer.
bool MakeValidSession(const std::string& path, const User& owner) {
  return ko_test::CreateSession316(path, kPavane) && GiveTo(path, owner);
}

// The corrupt session: the valid one with table turned_in, whose index is
// said to be over the column it does not hold, so PRAGMA integrity_check
// finds its rows missing from it. A copy keeps such an index as it is: a
// conversion that read this session, having checked the other, would write
// it into the target. `stamped` stamps it as converted already, so that a
// status query about it says so.
bool MakeCorruptSession(const std::string& path, const User& owner, bool stamped) {
  const bool made =
      ko_test::CreateSession316(path, kPavane) &&
      ko_test::ExecSql(path,
                       "CREATE TABLE turned_in (a INTEGER, b INTEGER);"
                       "CREATE INDEX turned_in_a ON turned_in (a);"
                       "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k "
                       "WHERE i < 50) INSERT INTO turned_in SELECT i, 1000 - i FROM k;") &&
      (!stamped || ko_test::ExecSql(path, "UPDATE info SET schema_version_minor = " +
                                              std::to_string(kMinor) + ";")) &&
      ko_test::ExecSql(path,
                       "PRAGMA writable_schema = ON;"
                       "UPDATE sqlite_schema SET sql = 'CREATE INDEX turned_in_a ON turned_in (b)' "
                       "WHERE name = 'turned_in_a';") &&
      GiveTo(path, owner);
  EXPECT_NE(QueryText(path, "PRAGMA integrity_check"), "ok") << "the session is not corrupt";
  return made;
}

// The other user's acts, each until the run is over, each leaving things as
// they were when it stops and saying what it did.

// Renames `path` away and back, as fast as it can.
ActingUser::Act RenameAwayAndBack(const std::string& path) {
  return [=](int over) {
    const std::string away = path + ".away";
    long times = 0;
    while (!ActingUser::RunIsOver(over)) {
      for (int i = 0; i < 64; ++i, ++times) {
        if (rename(path.c_str(), away.c_str()) != 0 || rename(away.c_str(), path.c_str()) != 0)
          return "could not rename " + path + ": " + std::strerror(errno);
      }
    }
    return "renamed " + path + " away and back " + std::to_string(times) + " times";
  };
}

// Puts the session at `path` aside and the one at `spare` in its place,
// then each back, the name finding nothing between.
ActingUser::Act TakeTurns(const std::string& path, const std::string& spare) {
  return [=](int over) {
    const std::string aside = path + ".aside";
    long turns = 0;
    while (!ActingUser::RunIsOver(over)) {
      for (int i = 0; i < 32; ++i, ++turns) {
        if (rename(path.c_str(), aside.c_str()) != 0 || rename(spare.c_str(), path.c_str()) != 0 ||
            rename(path.c_str(), spare.c_str()) != 0 || rename(aside.c_str(), path.c_str()) != 0)
          return "could not turn the sessions at " + path + ": " + std::strerror(errno);
      }
    }
    return "turned the sessions at " + path + " " + std::to_string(turns) + " times";
  };
}

// Points `link`, which points at the first of `to`, at each of the others
// and back at the first, by turns, a new link renamed over it each time.
ActingUser::Act TurnLink(const std::string& link, const std::vector<std::string>& to) {
  return [=](int over) {
    const std::string fresh = link + ".new";
    long turns = 0;
    while (!ActingUser::RunIsOver(over)) {
      for (int i = 0; i < 16; ++i, ++turns) {
        for (size_t k = 1; k <= to.size(); ++k) {
          const std::string& at = to[k % to.size()];
          if (symlink(at.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0)
            return "could not point " + link + " at " + at + ": " + std::strerror(errno);
        }
      }
    }
    return "turned " + link + " " + std::to_string(turns) + " times";
  };
}

// Runs of the host side by side on one name while another user, or root,
// acts on what the name leads to.
struct Group {
  std::string name;  // the case, as a failure names it
  Ask ask = Ask::kConversion;
  std::string out, tmp;  // root's: the targets, the runs' temporary folder
  std::vector<std::string> targets;
  std::vector<std::unique_ptr<ko_test::TimedShell>> runs;
  std::unique_ptr<ActingUser> actor;
  std::function<void()> afterwards;  // what holds once the actor stopped
};

// A group in `dir` asking `ask`: its out/ and tmp/ made.
std::unique_ptr<Group> NewGroup(const std::string& dir, Ask ask) {
  auto group = std::make_unique<Group>();
  group->ask = ask;
  group->out = dir + "/out";
  group->tmp = dir + "/tmp";
  if (!MakeFolder(group->out, 0755, ko_test::kRootUser) ||
      !MakeFolder(group->tmp, 0700, ko_test::kRootUser))
    return nullptr;
  return group;
}

// Sets the actor to act at once, then starts the runs on `given`; null
// when the actor could not be set.
std::unique_ptr<Group> Start(std::unique_ptr<Group> group, const User& user,
                             const ActingUser::Act& act, const std::string& given) {
  group->actor = std::make_unique<ActingUser>(user, ko_test::Cue{}, act);
  if (!group->actor->ready()) {
    ADD_FAILURE() << group->name << ": the actor could not act: " << group->actor->Finish();
    return nullptr;
  }
  for (int i = 0; i < kRunsPerGroup; ++i) {
    const std::string target = group->out + "/converted-" + std::to_string(i) + ".session";
    group->targets.push_back(target);
    group->runs.push_back(
        std::make_unique<ko_test::TimedShell>(HostCommand(group->ask, given, target, group->tmp)));
  }
  return group;
}

// Every run ended; a conversion that converted holds a whole session and
// none of the corrupt one's; a status query that answered said what it
// says of the valid one; every other run was refused in plain words; no
// run left anything beside the targets or in the temporary folder.
void Check(Group& group) {
  std::vector<ko_test::ShellOutcome> outcomes;
  for (const auto& run : group.runs) outcomes.push_back(run->Wait());
  const std::string did = group.actor->Finish();
  SCOPED_TRACE(group.name + "; meanwhile it " + did);
  EXPECT_EQ(did.find("could not"), std::string::npos);
  std::vector<std::string> written;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    const ko_test::ShellOutcome& o = outcomes[i];
    if (!o.ended) {
      ADD_FAILURE() << "the run did not end in time: it waited on what the name led to; it said: "
                    << o.output;
      continue;
    }
    if (o.exit_code == 1) {
      EXPECT_EQ(ko_test::WhyNotPlain(o.output), "") << o.output;
      continue;
    }
    if (o.exit_code != 0) {
      ADD_FAILURE() << "exit status " << o.exit_code << ": " << o.output;
      continue;
    }
    if (group.ask == Ask::kStatus) {
      EXPECT_EQ(o.output, kAnswer) << "an answer about the corrupt session";
      continue;
    }
    const std::string& target = group.targets[i];
    written.push_back(fs::path(target).filename().string());
    ko_test::ExpectWholeSessionAt(target, kPavane, kMajor, kMinor);
    EXPECT_EQ(QueryText(target, "SELECT count(*) FROM sqlite_master WHERE name = 'turned_in'"), "0")
        << "the corrupt session, converted as the valid one it was checked as";
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(ko_test::FilesIn(group.out), written) << "left beside the targets";
  EXPECT_EQ(ko_test::FilesIn(group.tmp), std::vector<std::string>())
      << "left in the temporary folder";
  if (group.afterwards) group.afterwards();
}

using GroupStart = std::function<std::unique_ptr<Group>(const std::string& dir)>;

void RunGroups(const std::vector<GroupStart>& starts) {
  // Three groups at a time: thirty runs, and three actors that never rest.
  ko_test::RunSideBySide(starts, &Check, 3);
}

// Who acts, and where: root in a folder of its own, or nobody in a folder
// anyone may write (sticky) or in one of its own.
struct Actor {
  const char* name;
  User user;
};
const Actor kRootActing{"root in its own folder", ko_test::kRootUser};
const Actor kNobodyActing{"nobody", ko_test::kNobodyUser};

// Each kind of ask is a test of its own, and so is each actor's share of
// it, so that ctest runs them side by side: each asks its hundred runs, or
// fifty, in groups of ten.
std::string AskParamName(Ask ask) {
  return ask == Ask::kConversion ? "Conversions" : "StatusQueries";
}
void PrintTo(Ask ask, std::ostream* out) { *out << AskParamName(ask); }

class FirstLookByAsk : public ::testing::TestWithParam<Ask> {};

// Root runs the host on nobody's session in a folder anyone may write
// (sticky), while nobody renames the session away and back as fast as it
// can, its own FIFO at the session's journal. Were a run to hand SQLite the
// name after a look that found nothing, SQLite would open that FIFO by its
// name and wait for ever.
TEST_P(FirstLookByAsk, ASessionRenamedAwayAndBackBesideAFifo) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(ko_test::ScratchDir());
  const Ask ask = GetParam();
  std::vector<GroupStart> starts;
  for (int g = 0; g < 100 / kRunsPerGroup; ++g) {
    starts.push_back([=](const std::string& dir) -> std::unique_ptr<Group> {
      auto group = NewGroup(dir, ask);
      const std::string files = dir + "/files";
      const std::string source = files + "/" + kLeaf;
      const std::string journal = source + "-journal";
      if (!group || !MakeFolder(files, 01777, ko_test::kRootUser) ||
          !MakeValidSession(source, ko_test::kNobodyUser) || mkfifo(journal.c_str(), 0600) != 0 ||
          !GiveTo(journal, ko_test::kNobodyUser))
        return nullptr;
      group->name = std::string(AskName(ask)) +
                    " of nobody's session, renamed away and back, its FIFO at the journal";
      const std::string bytes = ko_test::ReadFileBytes(source);
      group->afterwards = [=] {
        EXPECT_TRUE(ko_test::ReadFileBytes(source) == bytes) << "the source changed";
        EXPECT_TRUE(IsFifo(journal)) << "the FIFO at the journal is gone";
        EXPECT_EQ(ko_test::FilesIn(files),
                  (std::vector<std::string>{kLeaf, std::string(kLeaf) + "-journal"}));
      };
      return Start(std::move(group), ko_test::kNobodyUser, RenameAwayAndBack(source), source);
    });
  }
  RunGroups(starts);
}

INSTANTIATE_TEST_SUITE_P(SourceFirstLook, FirstLookByAsk,
                         ::testing::Values(Ask::kConversion, Ask::kStatus),
                         [](const ::testing::TestParamInfo<Ask>& info) {
                           return AskParamName(info.param);
                         });

// What an actor's test asks: runs of one kind, by that actor.
struct AskByActor {
  Ask ask;
  const Actor* actor;
};

class FirstLookByActor : public ::testing::TestWithParam<AskByActor> {
 protected:
  // Runs 50 of the ask, `stage` setting up each group of runs; skipped
  // where the actor is nobody and nobody cannot reach the build.
  void RunByTheActor(
      const std::function<std::unique_ptr<Group>(const std::string&, Ask, const Actor*)>& stage) {
    const AskByActor param = GetParam();
    if (param.actor->user.uid != 0) KO_SKIP_UNLESS_OTHERS_REACH(ko_test::ScratchDir());
    std::vector<GroupStart> starts;
    for (int g = 0; g < 50 / kRunsPerGroup; ++g)
      starts.push_back([=](const std::string& dir) { return stage(dir, param.ask, param.actor); });
    RunGroups(starts);
  }
};

std::string AskByActorName(const AskByActor& param) {
  return AskParamName(param.ask) +
         (param.actor->user.uid == 0 ? "_ByRootInItsOwnFolder" : "_ByNobody");
}
void PrintTo(const AskByActor& param, std::ostream* out) { *out << AskByActorName(param); }

// A valid session and a corrupt one take turns at the name, nothing there
// between turns: root's own in a folder of its own (0755), or nobody's in a
// folder anyone may write (sticky). The corrupt one is stamped as converted
// for status queries, so that an answer about it shows.
TEST_P(FirstLookByActor, AValidAndACorruptSessionTakingTurnsAtTheName) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  RunByTheActor([](const std::string& dir, Ask ask,
                    const Actor* actor) -> std::unique_ptr<Group> {
    auto group = NewGroup(dir, ask);
    const User user = actor->user;
    const std::string files = dir + "/files";
    const std::string source = files + "/" + kLeaf;
    const std::string spare = source + ".corrupt";
    if (!group || !MakeFolder(files, user.uid == 0 ? 0755 : 01777, ko_test::kRootUser) ||
        !MakeValidSession(source, user) ||
        !MakeCorruptSession(spare, user, ask == Ask::kStatus))
      return nullptr;
    group->name = std::string(AskName(ask)) +
                  ", a valid and a corrupt session taking turns at the name, by " +
                  actor->name;
    const std::string valid = ko_test::ReadFileBytes(source);
    const std::string corrupt = ko_test::ReadFileBytes(spare);
    group->afterwards = [=] {
      EXPECT_TRUE(ko_test::ReadFileBytes(source) == valid) << "the valid session changed";
      EXPECT_TRUE(ko_test::ReadFileBytes(spare) == corrupt) << "the corrupt session changed";
      EXPECT_EQ(ko_test::FilesIn(files),
                (std::vector<std::string>{kLeaf, std::string(kLeaf) + ".corrupt"}));
    };
    return Start(std::move(group), user, TakeTurns(source, spare), source);
  });
}

// The source named through a link to its folder that turns between a
// folder holding the valid session, nothing, and a folder holding the
// corrupt one: root's link in a folder of its own, or nobody's in one of
// nobody's (a link of another user's in a folder anyone may write is not
// followed at all).
TEST_P(FirstLookByActor, AFolderLinkTurningBetweenAValidSessionNothingAndACorruptOne) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  RunByTheActor([](const std::string& dir, Ask ask,
                    const Actor* actor) -> std::unique_ptr<Group> {
    auto group = NewGroup(dir, ask);
    const User user = actor->user;
    const std::string valid = dir + "/valid", corrupt = dir + "/corrupt";
    const std::string links = dir + "/links", link = links + "/folder";
    if (!group || !MakeFolder(valid, 0755, user) || !MakeFolder(corrupt, 0755, user) ||
        !MakeFolder(links, 0755, user) || !MakeValidSession(valid + "/" + kLeaf, user) ||
        !MakeCorruptSession(corrupt + "/" + kLeaf, user, ask == Ask::kStatus) ||
        symlink(valid.c_str(), link.c_str()) != 0 ||
        lchown(link.c_str(), user.uid, user.gid) != 0)
      return nullptr;
    group->name = std::string(AskName(ask)) +
                  " through a link turning between a valid session, nothing and a "
                  "corrupt one, by " +
                  actor->name;
    const std::string valid_bytes = ko_test::ReadFileBytes(valid + "/" + kLeaf);
    group->afterwards = [=] {
      EXPECT_TRUE(ko_test::ReadFileBytes(valid + "/" + kLeaf) == valid_bytes)
          << "the valid session changed";
      EXPECT_EQ(ko_test::FilesIn(valid), std::vector<std::string>{kLeaf});
      EXPECT_EQ(ko_test::FilesIn(corrupt), std::vector<std::string>{kLeaf});
    };
    return Start(std::move(group), user, TurnLink(link, {valid, dir + "/nothing", corrupt}),
                 link + "/" + kLeaf);
  });
}

INSTANTIATE_TEST_SUITE_P(
    SourceFirstLook, FirstLookByActor,
    ::testing::Values(AskByActor{Ask::kConversion, &kRootActing},
                      AskByActor{Ask::kConversion, &kNobodyActing},
                      AskByActor{Ask::kStatus, &kRootActing},
                      AskByActor{Ask::kStatus, &kNobodyActing}),
    [](const ::testing::TestParamInfo<AskByActor>& info) { return AskByActorName(info.param); });

// A name whose lookup fails, made in the folder `src` of a case: the
// name, and the user who is refused (null: root).
struct Lookup {
  const char* name;
  int error;  // what the lookup fails with
  std::string (*make)(const std::string& src);
  bool as_nobody;
};

const Lookup kLookups[] = {
    {"AMissingName", ENOENT, [](const std::string& src) { return src + "/missing.session"; },
     false},
    {"ALinkLoop", ELOOP,
     [](const std::string& src) {
       const std::string name = src + "/loop.session";
       EXPECT_EQ(symlink("loop.session", name.c_str()), 0);
       return name;
     },
     false},
    {"APathThroughAFile", ENOTDIR,
     [](const std::string& src) {
       EXPECT_TRUE(MakeValidSession(src + "/file.session", ko_test::kRootUser));
       return src + "/file.session/" + kLeaf;
     },
     false},
    {"AFolderTheUserMayNotSearch", EACCES,
     [](const std::string& src) {
       EXPECT_TRUE(MakeFolder(src + "/closed", 0700, ko_test::kRootUser));
       EXPECT_TRUE(MakeValidSession(src + "/closed/" + kLeaf, ko_test::kRootUser));
       return src + "/closed/" + kLeaf;
     },
     true},
    {"ALeafTooLong", ENAMETOOLONG,
     [](const std::string& src) { return src + "/" + std::string(300, 'x') + ".session"; }, false},
};

// Who is asked: the host program, or the library called alone in a child
// of this test, as a host loads it.
enum class Caller { kHost, kLibrary };

struct LookupCase {
  const Lookup* lookup;
  Ask ask;
  Caller caller;
};

std::vector<LookupCase> LookupCases() {
  std::vector<LookupCase> cases;
  for (const Lookup& lookup : kLookups)
    for (const Ask ask : {Ask::kConversion, Ask::kStatus})
      for (const Caller caller : {Caller::kHost, Caller::kLibrary})
        cases.push_back({&lookup, ask, caller});
  return cases;
}

std::string Name(const LookupCase& c) {
  return std::string(c.lookup->name) + (c.ask == Ask::kConversion ? "Conversion" : "Status") +
         (c.caller == Caller::kHost ? "ByTheHost" : "ByTheLibrary");
}
void PrintTo(const LookupCase& c, std::ostream* out) { *out << Name(c); }
std::string LookupCaseName(const ::testing::TestParamInfo<LookupCase>& info) {
  return Name(info.param);
}

// True when a report comes from SQLite's own open of the name: the name
// was handed to SQLite as given, and only its open found what the lookup
// would have.
bool FromSqlitesOpen(const std::string& report) {
  return report.find("sqlite3_open") != std::string::npos ||
         report.find("unable to open database file") != std::string::npos;
}

class FailedLookup : public ::testing::TestWithParam<LookupCase> {};

// The run is refused with the lookup's own cause, found by the run's own
// opening of the name, never by SQLite's; the target keeps its
// bytes, and nothing is made beside it, beside the source's name, or in the
// temporary folder.
TEST_P(FailedLookup, IsRefusedWithItsCause) {
  const LookupCase& c = GetParam();
  const bool as_nobody = c.lookup->as_nobody;
  if (as_nobody && !Root()) GTEST_SKIP() << "acting as another user takes root";
  const std::string dir = ko_test::ScratchDir();
  if (as_nobody) KO_SKIP_UNLESS_OTHERS_REACH(dir);
  const User user = as_nobody ? ko_test::kNobodyUser : User{geteuid(), getegid()};
  const std::string src = dir + "/src", out = dir + "/out", tmp = dir + "/tmp";
  ASSERT_TRUE(MakeFolder(src, 0755, User{geteuid(), getegid()}));
  ASSERT_TRUE(MakeFolder(out, 0755, user));
  ASSERT_TRUE(MakeFolder(tmp, 0700, user));
  const std::string target = out + "/kept.session";
  ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
  ASSERT_TRUE(GiveTo(target, user));
  const std::string name = c.lookup->make(src);
  ASSERT_FALSE(HasFailure());
  const std::string target_bytes = ko_test::ReadFileBytes(target);
  const std::vector<std::string> in_src = ko_test::FilesIn(src);
  const std::string cause =
      c.lookup->error == ENOENT ? "No such file" : std::strerror(c.lookup->error);

  if (c.caller == Caller::kHost) {
    ko_test::TimedShell run(HostCommand(c.ask, name, target, tmp), user);
    const ko_test::ShellOutcome o = run.Wait();
    ASSERT_TRUE(o.ended) << "the run did not end in time: " << o.output;
    EXPECT_EQ(o.exit_code, 1) << o.output;
    EXPECT_EQ(ko_test::WhyNotPlain(o.output), "") << o.output;
    EXPECT_NE(ko_test::FirstLineOf(o.output).find(cause), std::string::npos) << o.output;
    EXPECT_FALSE(FromSqlitesOpen(o.output)) << o.output;
    EXPECT_EQ(ko_test::FilesIn(tmp), std::vector<std::string>()) << "left in the temporary folder";
  } else {
    const ko_test::FerruleLibrary& f = ko_test::Ferrule();
    ASSERT_NE(f.convert, nullptr) << f.load_error;
    const Ask ask = c.ask;
    ko_test::TimedConversion call([&f, ask, name, target, user] {
      if (!ko_test::BecomeUser(user)) return std::make_pair(-1, std::string("cannot become user"));
      bool supported = false, needed = false;
      const int result = ask == Ask::kConversion
                             ? f.convert(name.c_str(), target.c_str(), kPavane, kMajor, kMinor)
                             : f.status(name.c_str(), kPavane, kMajor, kMinor, &supported, &needed);
      return std::make_pair(result, result == 1 ? std::string() : f.LastError().second);
    });
    const ko_test::Outcome o = call.Wait();
    ASSERT_TRUE(o.ended) << "the call did not end in time";
    EXPECT_EQ(o.result, 0) << "the library answered about a name that leads nowhere";
    EXPECT_NE(o.said.find(cause), std::string::npos) << o.said;
    EXPECT_FALSE(FromSqlitesOpen(o.said)) << o.said;
  }
  EXPECT_TRUE(ko_test::ReadFileBytes(target) == target_bytes) << "the target changed";
  EXPECT_EQ(ko_test::FilesIn(out), std::vector<std::string>{"kept.session"})
      << "made beside the target";
  EXPECT_EQ(ko_test::FilesIn(src), in_src) << "made beside the source's name";
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SourceFirstLook, FailedLookup, ::testing::ValuesIn(LookupCases()),
                         LookupCaseName);

}  // namespace
