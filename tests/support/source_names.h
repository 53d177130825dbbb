// A session source named in each way a user may name it, for the tests
// that a run follows the source's name once: whatever another user does to
// what the name leads to after the run judged it, every later open reaches
// the file judged, or a copy of it. Another user's acts beside the source
// are here too: a FIFO put at its "-journal", a FIFO put there and taken
// away again and again, the link to its folder pointed at a folder of the
// other user's own.
//
// Header only: it links no library, so each test program uses it with its
// own session makers and its own way of running a conversion.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/acting_user.h"
#include "support/scratch.h"

namespace ko_test {

// How the source is named.
enum class Naming {
  kPlain,               // its full path
  kRelative,            // its leaf, from its folder
  kProcFd,              // "/proc/self/fd/N", N a descriptor the run holds on it
  kDevFd,               // "/dev/fd/N" likewise
  kLeafLink,            // a link at its own name, in a folder of its owner's
  kFolderLink,          // through a link to its folder, in a folder anyone may write
  kRelativeFolderLink,  // the same from the folder the link is in
};

inline const char* NamingName(Naming naming) {
  switch (naming) {
    case Naming::kPlain: return "named by its path";
    case Naming::kRelative: return "named from its folder";
    case Naming::kProcFd: return "named /proc/self/fd/N";
    case Naming::kDevFd: return "named /dev/fd/N";
    case Naming::kLeafLink: return "named through a link at its leaf";
    case Naming::kFolderLink: return "named through a link to its folder";
    case Naming::kRelativeFolderLink:
      return "named through a link to its folder, from the link's folder";
  }
  return "?";
}

inline constexpr Naming kNamings[] = {Naming::kPlain,       Naming::kRelative,
                                      Naming::kProcFd,      Naming::kDevFd,
                                      Naming::kLeafLink,    Naming::kFolderLink,
                                      Naming::kRelativeFolderLink};

// What a run is handed: a name, used from the folder `cwd` (empty: from
// anywhere). With `through` set, the run is handed a descriptor of `held`
// open to read (see HeldSource), and the name is `through` followed by that
// descriptor's number.
struct GivenName {
  std::string name;
  std::string cwd;
  std::string through;  // "/proc/self/fd/" or "/dev/fd/"
  std::string held;

  std::string NameWith(int fd) const {
    return through.empty() ? name : through + std::to_string(fd);
  }
};

// The descriptor a run is handed where its name is one, opened by the test
// before another user starts to watch the source: inotify merges like
// events not yet read, so this open and the run's first, both made once
// the watch began, could show as one, and the moment the case is about
// would never come (see Cue). Children started while it is held inherit
// it; it is closed with this.
class HeldSource {
 public:
  explicit HeldSource(const GivenName& given)
      : wanted_(!given.held.empty()),
        fd_(wanted_ ? open(given.held.c_str(), O_RDONLY | O_CLOEXEC) : -1) {}
  ~HeldSource() {
    if (fd_ >= 0) close(fd_);
  }
  HeldSource(const HeldSource&) = delete;
  HeldSource& operator=(const HeldSource&) = delete;

  // False when it was wanted and could not be opened.
  bool ok() const { return !wanted_ || fd_ >= 0; }
  // The descriptor, or -1 where the name is no descriptor's.
  int fd() const { return fd_; }

 private:
  bool wanted_;
  int fd_;
};

// One case's folders under `dir` (root's):
//   files/   the source's folder, root's, with the case's mode (0755, 1777
//            or 1733): the source, and what SQLite left beside it
//   links/   its owner's: a link at the source's leaf to the source
//   public/  root's, anyone may write it (sticky): "folder", a link to
//            files/, of the owner's or of the other user's
//   party/   the other user's own: a FIFO of its own, and what it adds
//   out/     the owner's: the target
//   tmp/     the owner's: the run's temporary folder
// The owner is who owns the source and what the run writes; it is the one
// who converts, but where a case says otherwise.
class SourceStage {
 public:
  SourceStage(const std::string& dir, const std::string& leaf, const std::string& target_leaf,
              mode_t files_mode, User owner, User other)
      : files(dir + "/files"),
        links(dir + "/links"),
        pub(dir + "/public"),
        party(dir + "/party"),
        out(dir + "/out"),
        tmp(dir + "/tmp"),
        source(files + "/" + leaf),
        target(out + "/" + target_leaf),
        fifo(party + "/fifo"),
        folder_link(pub + "/folder"),
        owner(owner),
        other(other) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const std::string& folder : {files, links, pub, party, out, tmp})
      fs::create_directories(folder, error);
    bool ok = !error && chmod(files.c_str(), files_mode) == 0 && chmod(pub.c_str(), 01777) == 0 &&
              mkfifo(fifo.c_str(), 0666) == 0 && chmod(fifo.c_str(), 0666) == 0;
    for (const std::string& path : {links, out, tmp})
      ok = ok && chown(path.c_str(), owner.uid, owner.gid) == 0;
    for (const std::string& path : {party, fifo})
      ok = ok && chown(path.c_str(), other.uid, other.gid) == 0;
    ready_ = ok && chmod(tmp.c_str(), 0700) == 0;
  }

  bool ready() const { return ready_; }

  std::string leaf() const { return std::filesystem::path(source).filename().string(); }

  // Once the source and the target are made (by root): gives them, and
  // what SQLite left beside the source, to the owner; makes the links, the
  // one to the folder the other user's where `other_links_folder`; and
  // takes what is to stay as it is.
  bool Seal(bool other_links_folder) {
    bool ok = true;
    for (const std::string& name : FilesIn(files))
      ok = ok && chown((files + "/" + name).c_str(), owner.uid, owner.gid) == 0;
    ok = ok && chown(target.c_str(), owner.uid, owner.gid) == 0;
    const User link_owner = other_links_folder ? other : owner;
    const std::string leaf_link = links + "/" + leaf();
    ok = ok && symlink(source.c_str(), leaf_link.c_str()) == 0 &&
         lchown(leaf_link.c_str(), owner.uid, owner.gid) == 0 &&
         symlink(files.c_str(), folder_link.c_str()) == 0 &&
         lchown(folder_link.c_str(), link_owner.uid, link_owner.gid) == 0;
    source_bytes_ = ReadFileBytes(source);
    log_bytes_ = ReadFileBytes(source + "-wal");
    target_bytes_ = ReadFileBytes(target);
    beside_ = FilesIn(files);
    return ok;
  }

  GivenName Name(Naming naming) const {
    const std::string leaf = this->leaf();
    switch (naming) {
      case Naming::kPlain: return {source, "", "", ""};
      case Naming::kRelative: return {leaf, files, "", ""};
      case Naming::kProcFd: return {"", "", "/proc/self/fd/", source};
      case Naming::kDevFd: return {"", "", "/dev/fd/", source};
      case Naming::kLeafLink: return {links + "/" + leaf, "", "", ""};
      case Naming::kFolderLink: return {folder_link + "/" + leaf, "", "", ""};
      case Naming::kRelativeFolderLink: return {"folder/" + leaf, pub, "", ""};
    }
    return {};
  }

  // The source and its log kept their bytes, and its folder holds what it
  // held, but for `may_be_added` (what the other user may have left there).
  void ExpectSourceAsItWas(const std::set<std::string>& may_be_added = {}) const {
    struct stat st {};
    // Never read what is no file: a FIFO would hold the test.
    ASSERT_TRUE(lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        << "the source is no longer a file";
    EXPECT_TRUE(ReadFileBytes(source) == source_bytes_) << "the source changed";
    EXPECT_TRUE(ReadFileBytes(source + "-wal") == log_bytes_) << "its log changed";
    std::set<std::string> now;
    for (const std::string& name : FilesIn(files))
      if (!may_be_added.count(name)) now.insert(name);
    EXPECT_EQ(now, std::set<std::string>(beside_.begin(), beside_.end()))
        << "the source's folder holds what no one put there, or lost something";
  }

  bool TargetAsItWas() const { return ReadFileBytes(target) == target_bytes_; }

  const std::string files, links, pub, party, out, tmp;
  const std::string source, target, fifo, folder_link;
  const User owner, other;

 private:
  bool ready_ = false;
  std::string source_bytes_, log_bytes_, target_bytes_;
  std::vector<std::string> beside_;
};

// The other user's acts (see ActingUser), each saying what it did.

// Puts its FIFO `fifo` at `at`.
inline ActingUser::Act PutFifo(const std::string& fifo, const std::string& at) {
  return [=](int) {
    if (rename(fifo.c_str(), at.c_str()) == 0) return "put a FIFO at " + at;
    return "could not put a FIFO at " + at + ": " + std::strerror(errno);
  };
}

// Points its link `link` at `to` (a new link renamed over it), then, where
// `fifo` is given, puts that FIFO at `at`.
inline ActingUser::Act SwapLink(const std::string& link, const std::string& to,
                                const std::string& fifo = "", const std::string& at = "") {
  return [=](int) {
    const std::string fresh = link + ".new";
    if (symlink(to.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0)
      return "could not point " + link + " elsewhere: " + std::strerror(errno);
    std::string did = "pointed " + link + " at " + to;
    if (fifo.empty()) return did;
    if (rename(fifo.c_str(), at.c_str()) != 0)
      return did + ", but could not put a FIFO at " + at + ": " + std::strerror(errno);
    return did + ", then put a FIFO at " + at;
  };
}

// Makes a FIFO at `at` and removes it, again and again, until the run is
// over; none is left.
inline ActingUser::Act FlickerFifo(const std::string& at) {
  return [=](int over) {
    int times = 0;
    while (!ActingUser::RunIsOver(over)) {
      if (mkfifo(at.c_str(), 0666) != 0)
        return "could not make a FIFO at " + at + ": " + std::strerror(errno);
      ++times;
      usleep(2000);
      unlink(at.c_str());
      usleep(500);
    }
    return "made a FIFO at " + at + " and removed it " + std::to_string(times) + " times";
  };
}

// When another user puts its FIFO at the source's "-journal".
enum class Moment {
  kNever,         // it does not: the run converts or answers
  kBefore,        // before the run
  kFolderOpened,  // at the run's first open of the source's folder, its decision (or,
                  // were the folder reached only as a path, of the source in it)
  kSourceOpened,  // at the run's first open of the source
};

inline const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::kNever: return "no one acting";
    case Moment::kBefore: return "another user's FIFO at its journal before the run";
    case Moment::kFolderOpened:
      return "another user's FIFO put at its journal once the run looked at its folder";
    case Moment::kSourceOpened:
      return "another user's FIFO put at its journal once the run opened the source";
  }
  return "?";
}

inline constexpr Moment kMoments[] = {Moment::kNever, Moment::kBefore, Moment::kFolderOpened,
                                      Moment::kSourceOpened};

// True where a process of the other user's acts during the run; before it,
// root puts the FIFO in place.
inline bool OtherUserActsAt(Moment moment) {
  return moment == Moment::kFolderOpened || moment == Moment::kSourceOpened;
}

// The other user of `stage`, set to put its FIFO at the source's journal at
// `moment` of a run, any descriptor the run is handed open already; null
// where no one acts then (before the run, root moves the FIFO there, and it
// stays the other user's). False when it cannot be set.
inline bool FifoAtMoment(const SourceStage& stage, Moment moment,
                         std::unique_ptr<ActingUser>* other) {
  const std::string journal = stage.source + "-journal";
  switch (moment) {
    case Moment::kNever: return true;
    case Moment::kBefore: return rename(stage.fifo.c_str(), journal.c_str()) == 0;
    case Moment::kFolderOpened:
    case Moment::kSourceOpened: {
      const Cue cue = moment == Moment::kFolderOpened ? Cue{stage.files, stage.leaf()}
                                                       : Cue{stage.source, ""};
      *other = std::make_unique<ActingUser>(stage.other, cue, PutFifo(stage.fifo, journal));
      return (*other)->ready();
    }
  }
  return false;
}

// The other user of `stage`, set to point its link to the source's folder
// at its own folder at the run's first open of the source's folder, then,
// with `fifo`, to put its FIFO at the journal of `theirs`, the session it
// keeps there under the source's leaf.
inline std::unique_ptr<ActingUser> FolderSwapAtDecision(const SourceStage& stage, bool fifo,
                                                        const std::string& theirs) {
  return std::make_unique<ActingUser>(
      stage.other, Cue{stage.files, stage.leaf()},
      fifo ? SwapLink(stage.folder_link, stage.party, stage.fifo, theirs + "-journal")
           : SwapLink(stage.folder_link, stage.party));
}

// The other user of `stage`, putting a FIFO at the source's journal and
// taking it away all through the run.
inline std::unique_ptr<ActingUser> FlickeringFifo(const SourceStage& stage) {
  return std::make_unique<ActingUser>(stage.other, Cue{}, FlickerFifo(stage.source + "-journal"));
}

// Starts the runs of a table, each in a folder of its own, this many side
// by side, and checks each with `check` once its batch is started.
template <class Run>
void RunSideBySide(const std::vector<std::function<std::unique_ptr<Run>(const std::string&)>>& starts,
                   void (*check)(Run&), size_t side_by_side = 24) {
  const std::string root = ScratchDir();
  int n = 0;
  for (size_t first = 0; first < starts.size(); first += side_by_side) {
    std::vector<std::unique_ptr<Run>> runs;
    for (size_t i = first; i < std::min(starts.size(), first + side_by_side); ++i) {
      const std::string dir = root + "/case-" + std::to_string(++n);
      std::filesystem::create_directory(dir);
      runs.push_back(starts[i](dir));
      ASSERT_TRUE(runs.back()) << "case " << n << " could not be set up";
    }
    for (const auto& run : runs) check(*run);
  }
}

}  // namespace ko_test
