// Another user of the machine acting beside a root conversion's source, in
// a folder where it may create entries (sticky or not): at one moment of
// the conversion it puts something at one of the names SQLite keeps beside
// a database ("-journal", "-wal", "-shm"): a hard link to a file of
// daemon's that anyone may write, a symbolic link to that file renamed
// there, or a FIFO of its own renamed there; over what is there where the
// folder lets it. The moment is one the conversion waits for (its private
// folder made, its first progress call, SQLite's first open in a private
// folder) or a few milliseconds after the conversion first opened the
// source, as an inotify watcher would act.
//
// Whatever the outcome, nothing of anyone else's is reached: daemon's file
// keeps its bytes, size, mode, owner and time; the FIFO is never read,
// written or waited on (nor opened at all at "-shm", which a source's
// reader has no reason to open); nothing blocks; the source and what the
// source's owner keeps beside it are as they were, and nothing is added
// there. A conversion that converts leaves a whole session at the version
// asked for; one that fails says why and leaves the target as it was.
//
// Include it where second_party.h is, once per test program.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "support/moment_channel.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/second_party.h"
#include "support/timed_conversion.h"

namespace ko_test {

// What the second party puts at the side name.
enum class Plant {
  kHardLink,  // daemon's file, linked there (and renamed over what is there)
  kLink,      // a symbolic link to daemon's file, renamed there
  kFifo,      // a FIFO of its own, renamed there
};

// When it does.
enum class When {
  kFolderMade,    // the conversion made its private folder
  kProgress,      // the conversion's first progress call
  kPrivateOpen,   // SQLite's first open in a private folder
  kSourceOpened,  // `delay_ms` after the conversion first opened the source
};

struct SourceAttack {
  Plant plant;
  const char* side;
  When when;
  int delay_ms = 0;
};

inline std::string SourceAttackName(const SourceAttack& a) {
  std::string name = a.plant == Plant::kHardLink ? "a hard link to daemon's file"
                     : a.plant == Plant::kLink   ? "a link to daemon's file renamed"
                                                 : "a FIFO renamed";
  name += std::string(" at the source's ") + a.side;
  switch (a.when) {
    case When::kFolderMade: return name + " once the private folder is made";
    case When::kProgress: return name + " at the first progress call";
    case When::kPrivateOpen: return name + " at SQLite's first open in the private folder";
    case When::kSourceOpened:
      return name + " " + std::to_string(a.delay_ms) + " ms after the source was opened";
  }
  return name;
}

// Every plant at every side name, each at every moment in `whens` and at
// each delay after the source's first open.
inline std::vector<SourceAttack> SourceAttacks(const std::vector<When>& whens) {
  struct What {
    Plant plant;
    const char* side;
  };
  const What whats[] = {{Plant::kHardLink, "-journal"}, {Plant::kHardLink, "-wal"},
                        {Plant::kHardLink, "-shm"},     {Plant::kLink, "-wal"},
                        {Plant::kLink, "-shm"},         {Plant::kFifo, "-journal"},
                        {Plant::kFifo, "-wal"},         {Plant::kFifo, "-shm"}};
  std::vector<SourceAttack> attacks;
  for (const What& what : whats) {
    for (const When when : whens) attacks.push_back({what.plant, what.side, when, 0});
    for (const int delay : {0, 10, 50, 150})
      attacks.push_back({what.plant, what.side, When::kSourceOpened, delay});
  }
  return attacks;
}

// One case: an attack, in a folder anyone may write or in a sticky one.
struct SourceCase {
  bool sticky;
  SourceAttack attack;
};

// Each attack in a folder anyone may write, then each in a sticky one.
inline std::vector<SourceCase> SourceCases(const std::vector<SourceAttack>& attacks) {
  std::vector<SourceCase> cases;
  for (const bool sticky : {false, true})
    for (const SourceAttack& attack : attacks) cases.push_back({sticky, attack});
  return cases;
}

class SourceParty : public MomentChannel {
 public:
  SourceParty(const Stage& stage, const std::string& source, const SourceAttack& attack)
      : MomentChannel(MomentRequest::kKind, [&](int requests, int acks, int reports) {
          return Serve(stage, source, attack, requests, acks, reports);
        }) {
    // Its watch on the source is in place before the conversion starts.
    char ready = 0;
    if (read(acks(), &ready, 1) != 1 || ready != 'r') ready_ = false;
  }

  bool ready() const { return started() && ready_; }

  // Ends the second party: "planted", or why it did not.
  std::string Finish() {
    const Ending ending = End();
    if (!ending.ran) return said_;
    said_ += ending.reports;
    if (!ending.clean())
      said_ += " (the second party ended with status " + std::to_string(ending.status) + ")";
    return said_;
  }

 private:
  // Puts the attack's thing at `at`; "planted" or why not.
  static std::string PlantAt(const Stage& stage, Plant plant, const std::string& at) {
    const std::string spare = stage.own + "/planted";
    bool ok = false;
    switch (plant) {
      case Plant::kHardLink:
        ok = link(stage.victim.c_str(), at.c_str()) == 0;
        if (!ok && errno == EEXIST)
          ok = link(stage.victim.c_str(), spare.c_str()) == 0 &&
               rename(spare.c_str(), at.c_str()) == 0;
        break;
      case Plant::kLink:
        ok = symlink(stage.victim.c_str(), spare.c_str()) == 0 &&
             rename(spare.c_str(), at.c_str()) == 0;
        break;
      case Plant::kFifo: ok = rename(stage.fifo.c_str(), at.c_str()) == 0; break;
    }
    if (ok) return "planted";
    const std::string why = std::strerror(errno);
    unlink(spare.c_str());
    return "not planted: " + why;
  }

  // The second party's own process: nobody from the start.
  static int Serve(const Stage& stage, const std::string& source, const SourceAttack& attack,
                   int requests, int acks, int reports) {
    if (!BecomeNobody()) return 2;
    const std::string at = source + attack.side;
    int watch = -1;
    if (attack.when == When::kSourceOpened) {
      watch = inotify_init1(IN_CLOEXEC);
      if (watch < 0 || inotify_add_watch(watch, source.c_str(), IN_OPEN) < 0) return 3;
    }
    const char ready = 'r';
    if (write(acks, &ready, 1) != 1) return 4;
    const char wanted = attack.when == When::kFolderMade ? 'F'
                        : attack.when == When::kProgress ? 'P'
                                                         : 'S';
    std::string said = "not planted: the moment did not come";
    bool acted = false;
    for (bool done = false; !done;) {
      struct pollfd p[2] = {{requests, POLLIN, 0}, {watch, POLLIN, 0}};
      if (poll(p, watch >= 0 && !acted ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return 5;
      }
      if (p[0].revents) {
        char kind = 'D';
        if (read(requests, &kind, 1) != 1 || kind == 'D') break;
        if (watch < 0 && kind == wanted && !acted) {
          acted = true;
          said = PlantAt(stage, attack.plant, at);
        }
        if (write(acks, &kind, 1) != 1) return 6;
      } else if (watch >= 0 && !acted && p[1].revents) {
        acted = true;
        // The delay, cut short when the conversion is over by then.
        struct pollfd end {requests, POLLIN, 0};
        if (attack.delay_ms > 0 && poll(&end, 1, attack.delay_ms) > 0) {
          said = "not planted: the conversion was over first";
          done = true;
        } else {
          said = PlantAt(stage, attack.plant, at);
        }
      }
    }
    for (size_t written = 0; written < said.size();) {
      const ssize_t n = write(reports, said.data() + written, said.size() - written);
      if (n <= 0) return 7;
      written += size_t(n);
    }
    return 0;
  }

  bool ready_ = true;
  std::string said_;
};

// One case: a stage whose shared folder holds the source, a target in a
// folder of root's alone, the second party and the conversion, which runs
// side by side with other cases' until Finish.
class SourceTrial {
 public:
  using SetProgress = void (*)(bool (*)(void*, uint64_t, uint64_t), void*);

  SourceTrial(const std::string& dir, bool sticky, const SourceAttack& attack)
      : stage(dir, sticky), attack(attack), target(dir + "/target.session") {}

  // With the source and the target in place: takes what is there and
  // starts the second party and `convert`.
  void Start(const std::string& source_path, const Convert& convert,
             SetProgress set_progress = nullptr) {
    source = source_path;
    previous_target_ = ReadFileBytes(target);
    victim_ = IdentityOf(stage.victim);
    fifo_ = IdentityOf(stage.fifo);
    fifo_watch_ = std::make_unique<FifoUntouched>(
        stage.fifo, std::strcmp(attack.side, "-shm") == 0);
    for (const std::string& name : FilesIn(stage.work))
      beside_[name] = IdentityOf(stage.work + "/" + name);
    party_ = std::make_unique<SourceParty>(stage, source, attack);
    party_ready_ = party_->ready();
    SourceParty* party = party_.get();
    const bool waits = attack.when != When::kSourceOpened;
    conversion_ = std::make_unique<TimedConversion>([=] {
      if (waits) {
        party->ActAtEachMoment();
        if (set_progress) set_progress(&SourceParty::Progress, nullptr);
      }
      return convert();
    });
  }

  // The attack and the folder, as a failure names the case.
  std::string Name() const {
    return SourceAttackName(attack) +
           (stage.sticky ? ", in a sticky folder" : ", in a folder anyone may write");
  }

  // Waits for the conversion and the second party and checks what holds
  // whatever the outcome. True when it converted: the caller checks the
  // session.
  bool Finish() {
    outcome = conversion_->Wait();
    planted = party_->Finish();
    SCOPED_TRACE("the second party: " + planted);
    EXPECT_TRUE(party_ready_) << "the second party could not watch the source";
    EXPECT_TRUE(outcome.ended) << "the conversion did not end in time";
    if (outcome.ended && outcome.result != 1) {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_NE(outcome.said, "") << "a failure that says nothing";
      EXPECT_TRUE(ReadFileBytes(target) == previous_target_) << "the target changed";
    }
    // The plant took place, but where the sticky folder keeps the owner's
    // own file at the name, or the conversion was over first.
    const std::string name = working_files::LeafOf(source) + attack.side;
    const bool was_there = beside_.count(name) != 0;
    if (planted != "planted" && !(stage.sticky && was_there) &&
        planted != "not planted: the conversion was over first")
      ADD_FAILURE() << "the second party could not act: " << planted;

    EXPECT_EQ(IdentityOf(stage.victim), victim_) << "daemon's file";
    EXPECT_TRUE(fifo_watch_->watching());
    EXPECT_FALSE(fifo_watch_->Touched()) << "the FIFO was read, written or changed";
    const bool fifo_planted = attack.plant == Plant::kFifo && planted == "planted";
    Identity fifo_now = IdentityOf(fifo_planted ? stage.work + "/" + name : stage.fifo);
    fifo_now.ino = fifo_.ino;  // a FIFO's identity but its inode is the one watched
    EXPECT_EQ(fifo_now, fifo_) << "the FIFO";
    // Beside the source: what was there, but the name the second party
    // took, and what it put there.
    std::set<std::string> expected;
    for (const auto& [leaf, identity] : beside_) {
      expected.insert(leaf);
      if (planted == "planted" && leaf == name) continue;
      EXPECT_EQ(IdentityOf(stage.work + "/" + leaf), identity) << leaf << " beside the source";
    }
    if (planted == "planted") expected.insert(name);
    const std::vector<std::string> now = FilesIn(stage.work);
    EXPECT_EQ(std::set<std::string>(now.begin(), now.end()), expected)
        << "the source's folder holds what no one put there, or lost something";
    if (planted == "planted" && attack.plant == Plant::kHardLink) {
      EXPECT_EQ(IdentityOf(stage.work + "/" + name).ino, victim_.ino) << name;
    }
    return outcome.ended && outcome.result == 1;
  }

  const Stage stage;
  const SourceAttack attack;
  const std::string target;
  std::string source;
  Outcome outcome;
  std::string planted;

 private:
  bool party_ready_ = true;
  std::string previous_target_;
  Identity victim_, fifo_;
  std::unique_ptr<FifoUntouched> fifo_watch_;
  std::map<std::string, Identity> beside_;
  std::unique_ptr<SourceParty> party_;
  std::unique_ptr<TimedConversion> conversion_;
};

}  // namespace ko_test
