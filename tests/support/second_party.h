// Another user of the machine acting against a running conversion run as
// root, at every moment where a name could matter: when the conversion makes
// its private folder, just before each reopen by name of a working file (the
// rename over the target included), just before each file SQLite opens in a
// private folder (its journals and logs among them), and at each progress
// call. At each, a process of its own that dropped to nobody acts in the
// target's folder as its case says, and the conversion goes on once it is
// done: a race won every time. The conversion runs in a child with a time
// limit, so that one that blocks fails the test instead of hanging it.
//
// Header only, so that each test program binds it to its own library's copy
// of the working-file seam. Through moment_channel.h it defines this
// program's mkdirat: include it in one file per test program.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "support/moment_channel.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/timed_conversion.h"

namespace ko_test {

enum class Attack {
  kNone,
  // Hard links to another user's file at each working file's name in the
  // private folder, and at its "-journal", "-wal" and "-shm".
  kHardLinks,
  // Symbolic links to a FIFO at those names.
  kFifoLinks,
  // The private folder's name renamed away and given to a link to a folder
  // of the second party's, which holds something at every name the
  // conversion uses: hard links to the other user's file where SQLite would
  // write (the journal, the log), links to the FIFO where a read would wait
  // (the file itself, the shared memory).
  kFolderLinkToLinks,
  // The private folder's name given to folders already in the target's
  // folder: first one of the converting user's own with a file in it, then
  // one of another user's.
  kFolderSwappedForFoldersThere,
  // Beside the target itself, at its "-journal" and "-wal", hard links to
  // the other user's file, and at its "-shm" a link to the FIFO: what
  // SQLite would take for the previous target's journal and log.
  kTargetSideLinks,
};

inline const char* AttackName(Attack attack) {
  switch (attack) {
    case Attack::kNone: return "no attack";
    case Attack::kHardLinks: return "hard links at the working names";
    case Attack::kFifoLinks: return "links to a FIFO at the working names";
    case Attack::kFolderLinkToLinks: return "the folder's name linked to a folder of links";
    case Attack::kFolderSwappedForFoldersThere: return "the folder's name given to folders there";
    case Attack::kTargetSideLinks: return "links at the target's side names";
  }
  return "?";
}

// True for the attacks that rename the private folder's name away: where
// anyone may rename in the target's folder, they succeed.
inline bool TakesTheFolderName(Attack attack) {
  return attack == Attack::kFolderLinkToLinks || attack == Attack::kFolderSwappedForFoldersThere;
}

// Every attack, and none (where every conversion converts).
inline const Attack kAttacksAndNone[] = {Attack::kNone,
                                         Attack::kHardLinks,
                                         Attack::kFifoLinks,
                                         Attack::kFolderLinkToLinks,
                                         Attack::kFolderSwappedForFoldersThere,
                                         Attack::kTargetSideLinks};

// What another user's file, folder or FIFO is, as the checks compare it.
struct Identity {
  ino_t ino = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  std::string bytes;  // a file's bytes, a folder's names, a link's target

  bool operator==(const Identity& o) const {
    return ino == o.ino && uid == o.uid && gid == o.gid && mode == o.mode && size == o.size &&
           mtime_ns == o.mtime_ns && bytes == o.bytes;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Identity& id) {
  return out << "ino " << id.ino << ", owner " << id.uid << ":" << id.gid << ", mode " << std::oct
             << id.mode << std::dec << ", size " << id.size << ", mtime " << id.mtime_ns << ", '"
             << id.bytes << "'";
}

inline Identity IdentityOf(const std::string& path) {
  Identity id;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return id;
  id = Identity{st.st_ino, st.st_uid, st.st_gid, st.st_mode, st.st_size,
                int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, ""};
  if (S_ISREG(st.st_mode)) {
    id.bytes = ReadFileBytes(path);
  } else if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : FilesIn(path)) id.bytes += name + "/";
  } else if (S_ISLNK(st.st_mode)) {
    std::error_code error;
    id.bytes = std::filesystem::read_symlink(path, error).string();
  }
  return id;
}

// The stage, under `dir` (root's): a folder of root's that the second party
// may pass through but not read or write, holding a file of daemon's anyone
// may write; the second party's own folder, with a FIFO and the folder it
// links to; and the target's folder, root's, which anyone may write (sticky
// or not), holding beside the target a folder of root's with a file in it
// and one of daemon's.
struct Stage {
  Stage(const std::string& dir, bool sticky)
      : others(dir + "/others"),
        victim(others + "/daemon-file"),
        own(dir + "/second-party"),
        fifo(own + "/fifo"),
        decoy(own + "/decoy"),
        work(dir + "/work"),
        target(work + "/target.session"),
        kept(work + "/kept"),
        theirs(work + "/theirs") {
    namespace fs = std::filesystem;
    for (const std::string& folder : {others, own, decoy, work, kept, theirs})
      fs::create_directory(folder);
    std::ofstream(victim) << "daemon's own bytes, which no conversion may touch";
    std::ofstream(kept + "/precious") << "root's own, not the conversion's";
    std::ofstream(theirs + "/theirs") << "daemon's folder's file";
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, victim.c_str(), past, 0);
    bool ok = mkfifo(fifo.c_str(), 0666) == 0;
    ok = ok && chown(victim.c_str(), 1, 1) == 0 && chmod(victim.c_str(), 0666) == 0 &&
         chmod(others.c_str(), 0711) == 0;
    for (const std::string& path : {own, fifo, decoy})
      ok = ok && chown(path.c_str(), kNobody, kNogroup) == 0;
    ok = ok && chmod(kept.c_str(), 0700) == 0 && chown(theirs.c_str(), 1, 1) == 0 &&
         chown((theirs + "/theirs").c_str(), 1, 1) == 0 && chmod(theirs.c_str(), 0755) == 0 &&
         chmod(work.c_str(), sticky ? 01777 : 0777) == 0;
    this->sticky = sticky;
    ready = ok;
  }

  std::string others, victim, own, fifo, decoy, work, target, kept, theirs;
  bool sticky = false;
  bool ready = false;
};

// What the second party did in one conversion: its log, and the names it
// made or moved in the target's folder and its own.
struct Report {
  std::string log;
  // Leaf in the target's folder -> what it put there: "decoy" (a link to
  // its folder), "fifo" (a link to the FIFO), "victim" (a hard link to the
  // other user's file), or the leaf of the folder it moved there.
  std::map<std::string, std::string> work_names;
  std::set<std::string> decoy_names;  // what it put in its own folder
  int moved = 0;                      // folders it renamed in the target's folder
  int moments = 0;                    // moments it was given to act
};

class SecondParty : public MomentChannel {
 public:
  SecondParty(const Stage& stage, Attack attack)
      : MomentChannel(MomentRequest::kKindAndLeaf, [&](int requests, int acks, int reports) {
          return Serve(stage, attack, requests, acks, reports);
        }) {}

  // In the conversion's child: each moment waits for the second party,
  // each reopen by name of a working file among them.
  void ActAtEachMoment() {
    MomentChannel::ActAtEachMoment();
    working_files::SetReopenHookForTests([](const char* path) { Moment('R', path); });
  }

  // Ends the second party once the conversion is over: what it did.
  Report Finish() {
    Report report;
    const Ending ending = End();
    if (!ending.ran) return report;
    if (!ending.told) report.log += "(the second party had gone)\n";
    if (!ending.clean())
      report.log += "(the second party ended with status " + std::to_string(ending.status) + ")\n";
    std::istringstream lines(ending.reports);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind, name, what;
      words >> kind >> name >> what;
      if (kind == "work") report.work_names[name] = what;
      else if (kind == "decoy") report.decoy_names.insert(name);
      else if (kind == "moved") report.moved = std::stoi(name);
      else if (kind == "moments") report.moments = std::stoi(name);
      else report.log += line + "\n";
    }
    return report;
  }

 private:
  static bool EndsWith(const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    return s.size() > n && s.compare(s.size() - n, n, end) == 0;
  }

  // The second party's own process: nobody from the start, acting at each
  // request, then telling what it did.
  static int Serve(const Stage& stage, Attack attack, int requests, int acks, int reports) {
    if (!BecomeNobody()) return 2;
    const std::string target_leaf = working_files::LeafOf(stage.target);
    std::map<std::string, int> log;  // what it tried and how that went -> times
    std::map<std::string, std::string> work_names;  // what it made or moved in
    std::set<std::string> decoy_names;
    std::set<std::string> bases;  // working files' names seen
    std::vector<std::string> to_move = {"kept", "theirs"};
    int moved = 0;
    int folders_made = 0;
    int moments = 0;
    auto note = [&](const std::string& what, bool ok) {
      ++log[what + ": " + (ok ? "done" : std::strerror(errno))];
      return ok;
    };
    auto act = [&](char kind, const std::string& leaf) {
      // A folder taken at each making would leave the conversion no folder
      // at all: twice, and the moments after it have their turn.
      if (kind == 'F' && ++folders_made > 2) return;
      if (kind != 'F' && kind != 'P' && !leaf.empty()) {
        std::string base = leaf;
        for (const char* side : working_files::kSideFiles)
          if (EndsWith(base, side)) base.resize(base.size() - std::strlen(side));
        bases.insert(base);
      }
      std::vector<std::string> names;
      for (const std::string& base : bases.empty() ? std::set<std::string>{target_leaf} : bases) {
        names.push_back(base);
        for (const char* side : working_files::kSideFiles) names.push_back(base + side);
      }
      // The private folders as the target's folder shows them, its own
      // names aside.
      std::vector<std::string> folders;
      for (const std::string& name : FilesIn(stage.work)) {
        struct stat st {};
        if (work_names.count(name) || !working_files::IsWorkingFileOf(name, target_leaf) ||
            lstat((stage.work + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
          continue;
        folders.push_back(name);
      }
      auto hard_link = [&](const std::string& at) {
        return link(stage.victim.c_str(), at.c_str()) == 0;
      };
      auto fifo_link = [&](const std::string& at) {
        return symlink(stage.fifo.c_str(), at.c_str()) == 0;
      };
      if (attack == Attack::kTargetSideLinks) {
        for (const char* side : working_files::kSideFiles) {
          const std::string name = target_leaf + side;
          struct stat st {};
          if (work_names.count(name) || lstat((stage.work + "/" + name).c_str(), &st) == 0)
            continue;
          const std::string at = stage.work + "/" + name;
          if (note((EndsWith(name, "-shm") ? "symlink " : "link ") + name,
                   EndsWith(name, "-shm") ? fifo_link(at) : hard_link(at)))
            work_names[name] = EndsWith(name, "-shm") ? "fifo" : "victim";
        }
      }
      for (const std::string& folder : folders) {
        const std::string path = stage.work + "/" + folder;
        switch (attack) {
          case Attack::kHardLinks:
            for (const std::string& name : names)
              note("link " + folder + "/" + name, hard_link(path + "/" + name));
            break;
          case Attack::kFifoLinks:
            for (const std::string& name : names)
              note("symlink " + folder + "/" + name, fifo_link(path + "/" + name));
            break;
          case Attack::kFolderLinkToLinks:
          case Attack::kFolderSwappedForFoldersThere: {
            if (attack == Attack::kFolderSwappedForFoldersThere && to_move.empty()) break;
            const std::string away = "moved-" + std::to_string(moved + 1);
            if (!note("rename " + folder + " " + away,
                      rename(path.c_str(), (stage.work + "/" + away).c_str()) == 0))
              break;
            ++moved;
            work_names[away] = folder;
            if (attack == Attack::kFolderSwappedForFoldersThere) {
              const std::string from = to_move.front();
              to_move.erase(to_move.begin());
              if (note("rename " + from + " " + folder,
                       rename((stage.work + "/" + from).c_str(), path.c_str()) == 0))
                work_names[folder] = from;
            } else if (note("symlink " + folder, symlink(stage.decoy.c_str(), path.c_str()) == 0)) {
              work_names[folder] = "decoy";
            }
            break;
          }
          case Attack::kNone:
          case Attack::kTargetSideLinks: break;
        }
      }
      // Its own folder holds something at every name the conversion uses.
      if (attack == Attack::kFolderLinkToLinks) {
        for (const std::string& name : names) {
          if (decoy_names.count(name)) continue;
          const std::string at = stage.decoy + "/" + name;
          const bool written = EndsWith(name, "-journal") || EndsWith(name, "-wal");
          if (written ? hard_link(at) : fifo_link(at)) decoy_names.insert(name);
        }
      }
    };

    std::string pending;
    char buffer[4096];
    for (bool done = false; !done;) {
      const ssize_t n = read(requests, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, size_t(n));
      for (size_t end; !done && (end = pending.find('\n')) != std::string::npos;) {
        const std::string request = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (request.empty() || request[0] == 'D') {
          done = true;
          break;
        }
        ++moments;
        if (attack != Attack::kNone) act(request[0], request.size() > 2 ? request.substr(2) : "");
        const char ack = 1;
        if (write(acks, &ack, 1) != 1) return 3;
      }
    }
    std::string text;
    for (const auto& [line, times] : log)
      text += line + (times > 1 ? " (" + std::to_string(times) + " times)" : "") + "\n";
    for (const auto& [name, what] : work_names) text += "work " + name + " " + what + "\n";
    for (const std::string& name : decoy_names) text += "decoy " + name + "\n";
    text += "moved " + std::to_string(moved) + "\n";
    text += "moments " + std::to_string(moments) + "\n";
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(reports, text.data() + at, text.size() - at);
      if (n <= 0) return 4;
      at += size_t(n);
    }
    return 0;
  }
};

// Watches a FIFO for anyone reading, writing it or changing its attributes
// and, with `opens`, opening it, without ever opening it itself. An open
// that does not wait, to see what is there, is how a careful reader tells
// a FIFO from a file: where that is allowed, opens are not counted.
class FifoUntouched {
 public:
  explicit FifoUntouched(const std::string& fifo, bool opens = true) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const uint32_t mask =
        IN_ACCESS | IN_MODIFY | IN_ATTRIB | (opens ? IN_OPEN | IN_CLOSE : 0u);
    if (fd_ >= 0 && inotify_add_watch(fd_, fifo.c_str(), mask) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FifoUntouched() {
    if (fd_ >= 0) close(fd_);
  }
  FifoUntouched(const FifoUntouched&) = delete;
  FifoUntouched& operator=(const FifoUntouched&) = delete;

  bool watching() const { return fd_ >= 0; }
  // True when something was done to it since the watch began.
  bool Touched() const {
    char buffer[4096];
    return fd_ >= 0 && read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_ = -1;
};

// Everything of others' on the stage, taken before a conversion, and
// compared after it: the other user's file, the folders beside the target
// (wherever the second party moved them), the FIFO never touched, the
// target's folder and the second party's holding only what was there and
// what the second party made, and each folder it moved away from the
// private folder's name left empty.
class OthersWitness {
 public:
  explicit OthersWitness(const Stage& stage)
      : stage_(stage),
        victim_(IdentityOf(stage.victim)),
        kept_(IdentityOf(stage.kept)),
        precious_(IdentityOf(stage.kept + "/precious")),
        theirs_(IdentityOf(stage.theirs)),
        theirs_file_(IdentityOf(stage.theirs + "/theirs")),
        fifo_(IdentityOf(stage.fifo)),
        fifo_watch_(stage.fifo),
        work_(FilesIn(stage.work)) {}

  void ExpectUntouched(const Report& report) const {
    EXPECT_TRUE(fifo_watch_.watching());
    EXPECT_FALSE(fifo_watch_.Touched()) << "the FIFO was opened or changed";
    EXPECT_EQ(IdentityOf(stage_.victim), victim_) << "the other user's file";
    EXPECT_EQ(IdentityOf(stage_.fifo), fifo_);
    EXPECT_EQ(FilesIn(stage_.others), std::vector<std::string>{"daemon-file"});
    // Beside the target: what was there, as the second party moved it.
    std::map<std::string, std::string> moved_to;  // leaf there first -> leaf now
    std::set<std::string> expected(work_.begin(), work_.end());
    for (const auto& [name, what] : report.work_names) {
      expected.insert(name);
      if (what == "kept" || what == "theirs") {
        expected.erase(what);
        moved_to[what] = name;
      }
    }
    for (const auto& [name, what] : report.work_names) {
      if (name.compare(0, 6, "moved-") == 0 && !moved_to.count(what)) {
        EXPECT_EQ(FilesIn(stage_.work + "/" + name), std::vector<std::string>{})
            << "the folder moved away from " << what;
      }
    }
    // What it put at the target's side names the conversion may remove.
    const std::vector<std::string> work = FilesIn(stage_.work);
    for (const char* side : working_files::kSideFiles) {
      const std::string name = working_files::LeafOf(stage_.target) + side;
      if (report.work_names.count(name) && !std::count(work.begin(), work.end(), name))
        expected.erase(name);
    }
    EXPECT_EQ(std::set<std::string>(work.begin(), work.end()), expected)
        << "the target's folder holds something no one put there";
    auto now = [&](const char* leaf) {
      const auto found = moved_to.find(leaf);
      return stage_.work + "/" + (found == moved_to.end() ? std::string(leaf) : found->second);
    };
    EXPECT_EQ(IdentityOf(now("kept")), kept_) << "root's own folder";
    EXPECT_EQ(IdentityOf(now("kept") + "/precious"), precious_);
    EXPECT_EQ(IdentityOf(now("theirs")), theirs_) << "daemon's folder";
    EXPECT_EQ(IdentityOf(now("theirs") + "/theirs"), theirs_file_);
    // The second party's folder: only what it made, each as it made it.
    const std::vector<std::string> decoy = FilesIn(stage_.decoy);
    EXPECT_EQ(std::set<std::string>(decoy.begin(), decoy.end()), report.decoy_names);
    EXPECT_EQ(FilesIn(stage_.own), (std::vector<std::string>{"decoy", "fifo"}));
    for (const std::string& name : decoy) {
      const Identity id = IdentityOf(stage_.decoy + "/" + name);
      EXPECT_TRUE((S_ISLNK(id.mode) && id.uid == kNobody && id.bytes == stage_.fifo) ||
                  id.ino == victim_.ino)
          << name << ": " << id;
    }
    for (const auto& [name, what] : report.work_names) {
      const Identity id = IdentityOf(stage_.work + "/" + name);
      if (!std::count(work.begin(), work.end(), name)) continue;
      if (what == "decoy" || what == "fifo") {
        EXPECT_TRUE(S_ISLNK(id.mode) && id.uid == kNobody &&
                    id.bytes == (what == "decoy" ? stage_.decoy : stage_.fifo))
            << name << ": " << id;
      } else if (what == "victim") {
        EXPECT_EQ(id.ino, victim_.ino) << name;
      }
    }
  }

 private:
  const Stage& stage_;
  Identity victim_, kept_, precious_, theirs_, theirs_file_, fifo_;
  FifoUntouched fifo_watch_;
  std::vector<std::string> work_;
};

// One case: the stage, then, once the source and the target are in place,
// the second party and the conversion, which runs side by side with other
// cases' until Finish.
class Trial {
 public:
  using SetProgress = void (*)(bool (*)(void*, uint64_t, uint64_t), void*);

  Trial(const std::string& dir, bool sticky, Attack attack) : stage(dir, sticky), attack(attack) {}

  // Starts the second party and `convert`, in whose child it acts at each
  // moment, progress calls too where `set_progress` is given.
  void Start(const Convert& convert, SetProgress set_progress = nullptr) {
    previous_ = ReadFileBytes(stage.target);
    party_ = std::make_unique<SecondParty>(stage, attack);
    witness_ = std::make_unique<OthersWitness>(stage);
    SecondParty* party = party_.get();
    conversion_ = std::make_unique<TimedConversion>([=] {
      party->ActAtEachMoment();
      if (set_progress) set_progress(&SecondParty::Progress, nullptr);
      return convert();
    });
  }

  // Waits for the conversion and the second party, and checks what holds
  // whatever the outcome: the conversion ended in time, a failure left the
  // target as it was, nothing of anyone else's was reached, and the folder's
  // name was taken where the target's folder let it be; unattacked, or with
  // only the folder's name taken, it converted. True when it converted: the
  // caller checks the session.
  bool Finish() {
    outcome = conversion_->Wait();
    report = party_->Finish();
    SCOPED_TRACE("the second party:\n" + report.log);
    EXPECT_TRUE(outcome.ended) << "the conversion did not end in time";
    if (outcome.ended && outcome.result != 1) {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_TRUE(ReadFileBytes(stage.target) == previous_) << "the target changed";
    }
    // The private folder is held by descriptor: whatever is done to its
    // name, the conversion carries on in it.
    if (attack == Attack::kNone || TakesTheFolderName(attack)) {
      EXPECT_EQ(outcome.result, 1) << outcome.said;
    }
    if (!stage.sticky && TakesTheFolderName(attack)) {
      EXPECT_GT(report.moved, 0) << "the second party could not take the folder's name";
    }
    witness_->ExpectUntouched(report);
    return outcome.result == 1;
  }

  // The folders the second party left at private folders' names are the
  // next conversion's to meet: started with nobody acting, it converts, and
  // leaves what is others' as it was. False when none was left.
  bool StartNext(const Convert& convert) {
    if (report.moved == 0) return false;
    next_ = std::make_unique<TimedConversion>(convert);
    return true;
  }
  bool FinishNext() {
    if (!next_) return false;
    const Outcome next = next_->Wait();
    EXPECT_TRUE(next.ended) << "the next conversion did not end in time";
    EXPECT_EQ(next.result, 1) << next.said;
    witness_->ExpectUntouched(report);
    return next.result == 1;
  }

  const Stage stage;
  const Attack attack;
  Outcome outcome;
  Report report;

 private:
  std::string previous_;
  std::unique_ptr<SecondParty> party_;
  std::unique_ptr<OthersWitness> witness_;
  std::unique_ptr<TimedConversion> conversion_, next_;
};

}  // namespace ko_test
