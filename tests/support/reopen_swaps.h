// A working file swapped for something else just before one of its reopens
// by name, through working_files' test seam, as another user who may write
// the folder could swap it: a hostile race won every time. Header only, so
// each test program binds it to its own library's copy of the seam.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "support/scratch.h"

namespace ko_test {

// What is put at the working file's name (the file itself stays open in the
// conversion, unlinked).
enum class Swap { kLinkToVictim, kLinkToNowhere, kOtherFile };

inline const char* SwapName(Swap swap) {
  switch (swap) {
    case Swap::kLinkToVictim: return "a link to another file";
    case Swap::kLinkToNowhere: return "a link to nowhere";
    case Swap::kOtherFile: return "another regular file";
  }
  return "?";
}

// One reopen: which working file (numbered in the order the conversion first
// reopened them) and which of that file's reopens. Counted per file, so the
// numbers stay the same from run to run although the checks' threads reopen
// concurrently with the main one.
struct Reopen {
  int file = 0;
  int count = 0;
  bool operator==(const Reopen& o) const { return file == o.file && count == o.count; }
};

// Installs the seam for its life: records every reopen, and swaps the name
// at the one reopen armed.
class ReopenSwapper {
 public:
  ReopenSwapper(const std::string& victim, const std::string& nowhere) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.victim = victim;
    s.nowhere = nowhere;
    s.Clear();
    s.armed = false;
    working_files::SetReopenHookForTests(&OnReopen);
  }
  ~ReopenSwapper() { working_files::SetReopenHookForTests(nullptr); }
  ReopenSwapper(const ReopenSwapper&) = delete;
  ReopenSwapper& operator=(const ReopenSwapper&) = delete;

  void Arm(const Reopen& at, Swap how) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.Clear();
    s.armed = true;
    s.at = at;
    s.how = how;
  }
  std::vector<Reopen> seen() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().seen;
  }
  // The path swapped; empty when the armed reopen never came.
  std::string swapped() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().swapped;
  }

 private:
  struct State {
    std::mutex mutex;
    std::string victim, nowhere;
    std::map<std::string, Reopen> files;  // path -> its number, its reopens so far
    std::vector<Reopen> seen;
    bool armed = false;
    Reopen at;
    Swap how = Swap::kLinkToVictim;
    std::string swapped;
    void Clear() {
      files.clear();
      seen.clear();
      swapped.clear();
    }
  };
  static State& state() {
    static State s;
    return s;
  }

  static void OnReopen(const char* path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.files.find(path);
    if (found == s.files.end())
      found = s.files.emplace(path, Reopen{static_cast<int>(s.files.size()), 0}).first;
    const Reopen now{found->second.file, ++found->second.count};
    s.seen.push_back(now);
    if (!s.armed || !(now == s.at)) return;
    s.armed = false;
    s.swapped = working_files::Shown(path);
    // Unlinked, the conversion's file lives on behind its descriptors.
    if (::unlink(path) != 0) return;
    if (s.how == Swap::kOtherFile) {
      const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        const char text[] = "not the conversion's file";
        if (::write(fd, text, sizeof text - 1) < 0) s.swapped += " (unwritten)";
        ::close(fd);
      }
    } else if (::symlink((s.how == Swap::kLinkToVictim ? s.victim : s.nowhere).c_str(), path) !=
               0) {
      s.swapped += " (no link made)";
    }
  }
};

// What a link swapped in for a working file leads to: the victim, a
// read-only file of root's holding these bytes that no conversion may
// write, or a name where nothing is, which none may create.
inline constexpr char kVictimBytes[] = "a file of root's that no conversion may write";

inline void MakeVictim(const std::string& victim) {
  std::ofstream(victim) << kVictimBytes;
  ASSERT_EQ(chmod(victim.c_str(), 0400), 0);
}

// A conversion that met the swapped working file `swapped` said so in
// `said`, naming it, and reached nothing through the swap: the victim keeps
// its bytes and mode, and nothing is created at `nowhere`.
inline void ExpectSwapRefused(const std::string& said, const std::string& swapped,
                              const std::string& victim, const std::string& nowhere) {
  EXPECT_NE(said.find("The conversion's working file was replaced by another file or a link"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(swapped), std::string::npos) << said;
  EXPECT_EQ(ReadFileBytes(victim), kVictimBytes);
  struct stat st {};
  EXPECT_TRUE(lstat(victim.c_str(), &st) == 0 && (st.st_mode & 07777) == 0400);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
}

}  // namespace ko_test
