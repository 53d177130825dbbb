#include "common/source_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/source_lock.h"
#include "common/sql_utils.h"

namespace source_snapshot {
namespace {

// A main file that changes under this many copies in a row is being
// written: checkpoints, which no reader's lock holds off.
const int kAttempts = 5;
// How long a writer that is committing is waited for, as SQLite's busy
// timeout on the conversion's own connections.
const int kWriterWaitMs = 5000;
// The log's header: its salts change whenever a writer starts it afresh.
const size_t kLogHeader = 32;
// Bytes 18 and 19 of a database's header are 2 in write-ahead-log mode.
const size_t kHeader = 20;

std::function<void(CopyStep)>& StepHook() {
  static std::function<void(CopyStep)> hook;
  return hook;
}

void Step(CopyStep step) {
  if (StepHook()) StepHook()(step);
}

struct Opened {
  std::string suffix;
  ko_port::UniqueFd fd;
  ko_port::FileState state;
  // Gone between its look and its open: the source is changing. Under the
  // lock held here no writer removes a log or a hot journal, so it may be
  // anyone's doing, and what it carried must not be read as never there.
  bool vanished = false;
};

// What the reading thread found, handed back to the caller.
struct Finding {
  bool in_place = false;
  std::string folder;  // the source's real folder
  std::string leaf;
  ko_port::FileId id;
};

[[noreturn]] void ThrowMovedSource(const std::string& source) {
  throw std::runtime_error(
      "Cannot read the session - it was moved or replaced while it was opened; convert again: " +
      source);
}

[[noreturn]] void ThrowChanged(const std::string& source) {
  throw std::runtime_error(
      "Cannot read the session - it changed each time it was copied, so another program is "
      "writing it; close that program and convert again: " +
      source);
}

bool StateAt(int dir, const std::string& name, struct stat* st) {
  return ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done,
                              offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The source as the thread reads it: the file, its real folder, and what
// each copy found beside it.
class Source {
 public:
  Source(const std::string& given, Purpose purpose) : given_(given), purpose_(purpose) {}

  // Opens again, through the folder a first reading found and the caller
  // holds on `folder_fd` (this table's copy of it), the file judged then:
  // the name is not followed twice.
  void Reopen(int folder_fd, const Finding& found) {
    folder_.Reset(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 3));
    if (!folder_.valid()) Fail("Cannot read the session's folder", found.folder, errno);
    folder_path_ = found.folder;
    leaf_ = found.leaf;
    file_.Reset(ko_port::AboveStandardStreams(::openat(
        folder_.get(), leaf_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
    if (!file_.valid() && errno != ELOOP && errno != ENOENT)
      Fail("Cannot read the session", given_, errno);
    if (!file_.valid() || !ko_port::StateOfDescriptor(file_.get(), &main_) ||
        main_.id != found.id)
      ThrowMoved();
    shared_ = !ko_port::OnlyOwnersMayCreateIn(folder_.get());
  }

  // Follows the given name once, to the file and the folder it lies in.
  void Open() {
    file_.Reset(ko_port::AboveStandardStreams(
        ::open(given_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
    if (!file_.valid()) Fail("Cannot read the session", given_, errno);
    if (!ko_port::StateOfDescriptor(file_.get(), &main_)) Fail("Cannot read the session", given_, errno);
    struct stat st {};
    if (::fstat(file_.get(), &st) != 0 || !S_ISREG(st.st_mode))
      Fail("Cannot read the session", given_, ENXIO);
    // The name the kernel resolved, links and "/proc/self/fd/N" included;
    // without /proc, resolved again and confirmed below.
    std::error_code error;
    std::string real =
        std::filesystem::read_symlink("/proc/thread-self/fd/" + std::to_string(file_.get()), error)
            .string();
    if (error) real = std::filesystem::canonical(given_, error).string();
    if (error || real.empty() || real[0] != '/') Fail("Cannot read the session", given_, ENOENT);
    folder_path_ = working_files::FolderOf(real);
    leaf_ = working_files::LeafOf(real);
    folder_.Reset(ko_port::AboveStandardStreams(
        ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (!folder_.valid()) Fail("Cannot read the session's folder", folder_path_, errno);
    struct stat there {};
    if (!StateAt(folder_.get(), leaf_, &there) || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino)
      ThrowMoved();
    // Where the folder cannot be judged, others may write it.
    shared_ = !ko_port::OnlyOwnersMayCreateIn(folder_.get());
  }

  void Lock() {
    if (!source_lock::TakeShared(file_.get(), kWriterWaitMs)) {
      if (errno == EAGAIN || errno == EACCES)
        throw std::runtime_error(
            "Cannot read the session - another program is writing it and kept it locked; close "
            "that program and convert again: " +
            given_);
      Fail("Cannot lock the session for reading", given_, errno);
    }
  }

  // True when a query may leave the reading to SQLite in place.
  bool ReadableInPlace() {
    if (shared_) return false;
    unsigned char header[kHeader] = {};
    if (ReadAt(file_.get(), header, sizeof header, 0) && header[18] == 2 && header[19] == 2)
      return false;
    for (const char* suffix : {"-journal", "-wal"}) {
      struct stat st {};
      if (StateAt(folder_.get(), leaf_ + suffix, &st) || errno != ENOENT) return false;
    }
    return true;
  }

  // One copy into `copy`: true when it holds the source as of one commit.
  bool CopyInto(const working_files::HeldFile& copy) {
    const std::string& to = copy.path();
    for (const char* suffix : {"-journal", "-wal"}) ko_port::RemoveFile(to + suffix);
    std::vector<Opened> sides;
    Opened journal = OpenSide("-journal");
    if (journal.vanished) return false;
    // A writer that holds RESERVED wrote this journal and is between
    // commits: it cannot write the file while the lock here is held, so the
    // file is the last commit. Only a journal no one owns is hot.
    if (journal.fd.valid() && !source_lock::WriterHoldsReserved(file_.get()))
      sides.push_back(std::move(journal));
    Opened log = OpenSide("-wal");
    if (log.vanished) return false;
    unsigned char log_header[kLogHeader] = {};
    if (log.fd.valid()) {
      if (!ReadAt(log.fd.get(), log_header, sizeof log_header, 0)) return false;
      sides.push_back(std::move(log));
    }
    Step(CopyStep::kLogHeaderRead);
    ko_port::FileState before;
    if (!ko_port::StateOfDescriptor(file_.get(), &before) || ::lseek(file_.get(), 0, SEEK_SET) != 0)
      Fail("Cannot read the session", given_, errno);
    if (!ko_port::CopyOpenFileInto(file_.get(), to, &copy.id()))
      Fail("Cannot copy the session", given_, errno, to);
    Step(CopyStep::kMainCopied);
    for (const Opened& side : sides) {
      if (::lseek(side.fd.get(), 0, SEEK_SET) != 0 ||
          !ko_port::CopyOpenFileToNew(side.fd.get(), to + side.suffix, side.state.size))
        Fail("Cannot copy the session", given_ + side.suffix, errno, to + side.suffix);
    }
    // The main file unchanged and still the one at the name: a checkpoint
    // or a replacement meanwhile would pair pages of two moments.
    ko_port::FileState after;
    struct stat there {};
    if (!ko_port::StateOfDescriptor(file_.get(), &after) || after != before ||
        !StateAt(folder_.get(), leaf_, &there) || there.st_ino != before.id.inode)
      return false;
    for (const Opened& side : sides) {
      ko_port::FileState now;
      if (!ko_port::StateOfDescriptor(side.fd.get(), &now) || now.links == 0) return false;
      if (side.suffix == "-journal" && now != side.state) return false;
      if (side.suffix == "-wal") {
        // Only grown: the frames copied are still those of this log. A
        // writer that started it afresh wrote new salts into its header.
        unsigned char header_now[kLogHeader] = {};
        if (now.size < side.state.size ||
            !ReadAt(side.fd.get(), header_now, sizeof header_now, 0) ||
            std::memcmp(header_now, log_header, sizeof log_header) != 0)
          return false;
      }
    }
    return true;
  }

  Finding Found(bool in_place) const {
    return Finding{in_place, folder_path_, leaf_, main_.id};
  }

 private:
  // The side file `suffix` when it carries anything: opened through the
  // folder, never through a link, never blocking, and confirmed the
  // source's own. An empty one carries nothing and is not opened.
  Opened OpenSide(const char* suffix) {
    Opened side{suffix, ko_port::UniqueFd(), ko_port::FileState(), false};
    const std::string name = leaf_ + suffix;
    struct stat st {};
    if (!StateAt(folder_.get(), name, &st)) {
      if (errno != ENOENT) Fail("Cannot read the session's journal or log", given_ + suffix, errno);
      return side;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) return side;
    if (!S_ISREG(st.st_mode)) Foreign(suffix);
    side.fd.Reset(ko_port::AboveStandardStreams(::openat(
        folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
    if (!side.fd.valid()) {
      if (errno == ENOENT) {
        side.vanished = true;
        return side;
      }
      if (errno == ELOOP) Foreign(suffix);
      Fail("Cannot read the session's journal or log", given_ + suffix, errno);
    }
    if (!ko_port::StateOfDescriptor(side.fd.get(), &side.state) || ::fstat(side.fd.get(), &st) != 0)
      Fail("Cannot read the session's journal or log", given_ + suffix, errno);
    if (side.state.links == 0) {  // removed as it was opened
      side.fd.Reset();
      side.vanished = true;
      return side;
    }
    if (!S_ISREG(st.st_mode) || side.state.owner != main_.owner || side.state.links != 1)
      Foreign(suffix);
    return side;
  }

  [[noreturn]] void ThrowMoved() const { ThrowMovedSource(given_); }

  [[noreturn]] void Foreign(const char* suffix) const {
    mixer_session::throw_foreign_side_file(given_ + suffix, purpose_ == Purpose::kTarget);
  }

  [[noreturn]] static void Fail(const char* what, const std::string& path, int error,
                                const std::string& other = std::string()) {
    mixer_session::throw_fs_error(what, path, other, error);
  }

  const std::string given_;
  const Purpose purpose_;
  ko_port::UniqueFd file_;
  ko_port::UniqueFd folder_;
  ko_port::FileState main_;
  std::string folder_path_;
  std::string leaf_;
  bool shared_ = true;
};

// The copy's hot journal, if it has one, rolled back: a read-only
// connection could not, and would fail to read it at all.
void Settle(const std::string& copy) {
  if (!ko_port::FileExists(copy + "-journal")) return;
  mixer_session::SqliteConection connection;
  connection.open_db(copy.c_str());
  connection.exec("PRAGMA schema_version;");
  connection.close();
}

// A conversion's own file: its folder is held by this process, and nobody
// else writes it.
bool OwnWorkingFile(const std::string& path) {
  return working_files::IsHeldHere(path) ||
         working_files::HolderOfFolderOf(path) == ko_port::FlockHolder::kThisProcess;
}

}  // namespace

void SetCopyStepHook(std::function<void(CopyStep)> hook) { StepHook() = std::move(hook); }

SourceSnapshot::SourceSnapshot(const std::string& source, const std::string& anchor,
                               Purpose purpose)
    : path_(source) {
  if (OwnWorkingFile(source) || ko_port::KindOf(source) != ko_port::FileKind::kRegular) return;
  // The copy's place is made only once a copy is wanted: a query read in
  // place writes nothing at all.
  const std::string real_anchor = working_files::InRealFolder(anchor);
  Finding judged;
  for (bool may_read_in_place = purpose == Purpose::kQuery;; may_read_in_place = false) {
    if (!may_read_in_place && copy_.path().empty()) {
      folder_ = working_files::PrivateFolder(real_anchor);
      if (folder_.path().empty()) mixer_session::throw_working_file_error(anchor, folder_.error());
      copy_ = working_files::HeldFile(folder_.Beside(anchor));
      if (copy_.path().empty()) mixer_session::throw_working_file_error(anchor, copy_.error());
      copy_place_ = working_files::FolderOf(real_anchor) + "/" + folder_.name();
    }
    Finding found;
    bool wants_copy = false;
    ko_port::RunApart([&] {
      Source read(source, purpose);
      if (source_folder_.valid())
        read.Reopen(source_folder_.get(), judged);
      else
        read.Open();
      read.Lock();
      if (may_read_in_place) {
        found = read.Found(read.ReadableInPlace());
        wants_copy = !found.in_place;
        return;
      }
      for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (read.CopyInto(copy_)) {
          found = read.Found(false);
          return;
        }
      }
      ThrowChanged(source);
    });
    // A query's first reading judged the folder: held from here on, the file
    // in it is read through it, whatever a name on the way now leads to.
    if (!source_folder_.valid() && (wants_copy || found.in_place)) {
      source_folder_.Reset(ko_port::AboveStandardStreams(
          ::open(found.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
      judged = found;
      struct stat there {};
      if (!source_folder_.valid() || !StateAt(source_folder_.get(), found.leaf, &there) ||
          there.st_dev != found.id.device || there.st_ino != found.id.inode)
        ThrowMovedSource(source);
    }
    if (wants_copy) continue;
    if (found.in_place) {
      // SQLite opens the file there, and its side files there, through the
      // held folder; without /proc a copy is read instead.
      const std::string through = ko_port::DescriptorPath(source_folder_.get());
      if (through.empty()) continue;
      path_ = through + "/" + found.leaf;
      shown_ = working_files::ShownAs(path_, source);
      return;
    }
    Settle(copy_.path());
    shown_ = working_files::ShownAs(copy_.path(), source);
    path_ = copy_.path();
    return;
  }
}

void SourceSnapshot::Discard() {
  if (!copied()) return;
  const std::string shown = working_files::Shown(path_);
  copy_.Remove();
  if (!folder_.Remove())
    throw std::runtime_error("Cannot remove the copy of the session made to read it (" +
                             copy_place_ + "): " + std::strerror(errno) + ": " + shown);
  shown_ = working_files::ShownAs();
  path_.clear();
}

}  // namespace source_snapshot
