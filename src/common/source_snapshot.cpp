#include "common/source_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "common/session_path_kind.h"
#include "common/source_lock.h"
#include "common/source_main_file.h"
#include "common/sql_utils.h"

namespace source_snapshot {
namespace {

using source_main_file::MainFile;

// A source whose copy is torn this many times in a row is being written:
// by checkpoints, which no reader's lock holds off.
const int kAttempts = 5;
// How long a writer that is committing, or checkpointing, is waited for,
// as SQLite's busy timeout on the conversion's own connections.
const int kWriterWaitMs = 5000;
// The log's header: its salts change whenever a writer starts it afresh.
// A log started afresh keeps its old frames, all in the main file already,
// so a log holds no frame to read only when shorter than its header.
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

// The sources queries read in place, by path, and the file each judged.
std::mutex& InPlaceLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, ko_port::FileId>& InPlace() {
  static std::map<std::string, ko_port::FileId> paths;
  return paths;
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

[[noreturn]] void ThrowChanged(const std::string& source) {
  throw std::runtime_error(
      "Cannot read the session - it changed each time it was copied, so another program is "
      "writing it; close that program and convert again: " +
      source);
}

bool StateAt(int dir, const std::string& name, struct stat* st) {
  return ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// True while the folder open on `dir` holds that very file at `leaf`; false
// where another file or nothing is there. A leaf that cannot be looked at
// is no sign of a move: that error is thrown, naming `shown`.
bool FolderHolds(int dir, const std::string& leaf, const ko_port::FileId& id,
                 const std::string& shown) {
  struct stat there {};
  if (!StateAt(dir, leaf, &there)) {
    if (errno == ENOENT) return false;
    mixer_session::throw_fs_error("Cannot read the session", shown, std::string(), errno);
  }
  return static_cast<uint64_t>(there.st_dev) == id.device &&
         static_cast<uint64_t>(there.st_ino) == id.inode;
}

// Bytes 18 and 19 of a database's header, the versions SQLite reads and
// writes it with, are 2 in write-ahead-log mode. Changing the mode takes
// an exclusive lock, which a reader's SHARED lock holds off.
bool InWalMode(const unsigned char (&header)[kHeader]) {
  return header[18] == 2 && header[19] == 2;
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

// How the main file is read: by SQLite's VFS in the calling thread, raw in
// a thread with a table of its own, or raw in the process's own table.
enum class Road { kThroughSqlite, kApart, kOwnTable };

// Read mark 0 of a source's "-shm" as one copy of a source in
// write-ahead-log mode holds it: while held shared, no checkpoint writes
// into the main file. Opened and closed in a table whose close drops no
// lock of a host's: on SQLite's road, a thread's of its own, kept as long.
struct ReadMark {
  bool absent = false;  // no "-shm": no connection has the log open
  bool held = false;
  int unreachable = 0;  // on SQLite's road, why no thread could hold it
  Opened shm;
  std::unique_ptr<ko_port::ApartThread> apart;

  ReadMark() = default;
  ReadMark(const ReadMark&) = delete;
  ReadMark& operator=(const ReadMark&) = delete;
  ~ReadMark() { LetGo(); }

  // Runs `work` where the "-shm" is, or is to be, open: in the thread of
  // its own where there is one, else here.
  void Run(const std::function<void()>& work) {
    if (apart)
      apart->Run(work);
    else
      work();
  }

  // Lets checkpoints write again.
  void LetGo() noexcept {
    held = false;
    try {
      Run([this] { shm.fd.Reset(); });
    } catch (...) {
    }
    apart.reset();
  }
};

}  // namespace

// The source: its name followed once, to the file and the folder it lies
// in, and how its main file may be read from there. Every reading of one
// request's source goes through this one opening.
class Source {
 public:
  Source(const std::string& given, Purpose purpose) : given_(given), purpose_(purpose) {}

  // The one opening that follows the name, by O_PATH: it blocks on nothing,
  // and closing it drops no lock. What it finds decides.
  void Open() {
    ko_port::UniqueFd file(
        ko_port::AboveStandardStreams(::open(given_.c_str(), O_PATH | O_CLOEXEC)));
    if (!file.valid()) Fail("Cannot read the session", given_, errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !ko_port::StateOfDescriptor(file.get(), &main_))
      Fail("Cannot read the session", given_, errno);
    if (!S_ISREG(st.st_mode))
      throw std::runtime_error(session_path_kind::WhyNotAFile(
          S_ISDIR(st.st_mode) ? ko_port::FileKind::kDirectory : ko_port::FileKind::kOther,
          session_path_kind::Role::kSource));
    if (st.st_nlink == 0)
      throw std::runtime_error("Cannot read the session - it has been deleted: " + given_);
    // The name the kernel resolved, links and "/proc/self/fd/N" included;
    // without /proc, resolved again and confirmed below.
    std::error_code error;
    std::string real =
        std::filesystem::read_symlink("/proc/thread-self/fd/" + std::to_string(file.get()), error)
            .string();
    if (error) {
      error.clear();
      real = std::filesystem::canonical(given_, error).string();
      if (error) Fail("Cannot read the session", given_, error.value());
    }
    if (real.empty() || real[0] != '/') Fail("Cannot read the session", given_, ENOENT);
    folder_path_ = working_files::FolderOf(real);
    leaf_ = working_files::LeafOf(real);
    folder_.Reset(ko_port::AboveStandardStreams(
        ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (!folder_.valid() || !ko_port::IdOfDescriptor(folder_.get(), &found_.folder))
      Fail("Cannot read the session's folder", folder_path_, errno);
    found_.file = main_.id;
    found_.leaf = leaf_;
    if (!FolderHolds(folder_.get(), leaf_, main_.id, given_)) ThrowMoved(given_);
    // Where the folder cannot be judged, others may write it.
    shared_ = !ko_port::OnlyOwnersMayCreateIn(folder_.get());
    // SQLite's VFS looks the leaf up again, and would block on a FIFO put
    // there: its road is taken only where nobody else can change the leaf,
    // and every folder on a path by name is as safe.
    if (ko_port::OnlyOwnersMayReplace(folder_.get(), leaf_)) {
      const std::string through = ko_port::DescriptorPath(folder_.get());
      if (!through.empty())
        sqlite_name_ = through + "/" + leaf_;
      else if (ko_port::OnlyOwnersMayRenameIn(folder_.get()))
        sqlite_name_ = (folder_path_ == "/" ? std::string() : folder_path_) + "/" + leaf_;
    }
  }

  // Runs `work` on the main file locked SHARED. Through SQLite's VFS where
  // its road is safe; else raw, in a thread with a descriptor table of its
  // own, so that its close drops no lock the host holds; in this thread only
  // where no such thread can be had. Where no thread may start at all and
  // the caller needs one later, nothing is read: the caller would fail
  // anyway, after dropping a host's locks.
  void WithMain(const std::function<void(MainFile&)>& work, bool thread_needed) {
    const auto read = [&](Road road) {
      road_ = road;
      mark_wait_ms_ = kWriterWaitMs;
      std::unique_ptr<MainFile> main = OpenMain(road == Road::kThroughSqlite);
      Lock(*main);
      work(*main);
    };
    if (!sqlite_name_.empty()) return read(Road::kThroughSqlite);
    if (ko_port::RunApart([&] { read(Road::kApart); }, folder_.get())) return;
    if (thread_needed && errno == EAGAIN) ThrowNoThread(errno);
    read(Road::kOwnTable);
  }

  // The main file through SQLite's VFS, locked, when a query may read it in
  // place: a rollback session without a journal in a folder where only its
  // owners may create entries, reached through the folder's descriptor.
  // Null when it needs a copy.
  std::unique_ptr<MainFile> HeldInPlace() {
    if (shared_ || sqlite_name_.rfind("/proc/", 0) != 0) return nullptr;
    std::unique_ptr<MainFile> main = OpenMain(true);
    Lock(*main);
    unsigned char header[kHeader] = {};
    if (!main->Read(header, sizeof header, 0) || InWalMode(header))
      return nullptr;
    for (const char* suffix : {"-journal", "-wal"}) {
      struct stat st {};
      if (StateAt(folder_.get(), leaf_ + suffix, &st) || errno != ENOENT) return nullptr;
    }
    return main;
  }

  // One copy into `copy`: true when it holds the source as of one commit.
  bool CopyInto(MainFile& main, const working_files::HeldFile& copy) {
    const std::string& to = copy.path();
    for (const char* suffix : {"-journal", "-wal"}) ko_port::RemoveFile(to + suffix);
    unsigned char header[kHeader] = {};
    if (!main.Read(header, sizeof header, 0) && errno != ESTALE)
      Fail("Cannot read the session", given_, errno);
    const bool wal = InWalMode(header);
    Step(CopyStep::kMainLocked);
    Opened journal = OpenSide("-journal");
    if (journal.vanished) return false;
    // A writer that holds RESERVED wrote this journal and is between
    // commits: it cannot write the file while the lock here is held, so the
    // file is the last commit. Only a journal no one owns is hot.
    const bool hot = journal.fd.valid() && !main.WriterHoldsReserved();
    // In write-ahead-log mode the SHARED lock holds off no checkpoint, and
    // a checkpointer stopped part-way leaves the main file torn, its frames
    // in the log: read mark 0 is asked for first, then the log looked at,
    // as SQLite's readers do. Frames in the log cover a checkpoint, so the
    // mark is waited for only where there are none.
    ReadMark mark;
    if (wal) TakeMark(&mark);
    Step(CopyStep::kMarkTaken);
    // With frames in the log, the log is opened, and its header read,
    // before the main file is copied, and copied after it up to its size
    // then: a page a checkpoint wrote meanwhile is one of the log's frames,
    // and the log's last whole commit is at least as new as it. Checkpoints
    // need not wait for the copy then.
    Opened log = OpenSide("-wal");
    if (log.vanished) return false;
    unsigned char log_header[kLogHeader] = {};
    const bool has_log = log.fd.valid() && log.state.size >= kLogHeader;
    if (has_log && !ReadAt(log.fd.get(), log_header, sizeof log_header, 0)) return false;
    if (has_log) mark.LetGo();
    // Without one, the main file alone is the last commit only while no
    // checkpoint can write into it: read mark 0 held, or no "-shm" before
    // the copy and after it (no connection then had the log open, and the
    // last to close removes it only after a checkpoint the SHARED lock
    // holds off).
    if (wal && !has_log && !mark.held && !mark.absent) {
      if (mark.unreachable != 0) ThrowNoThread(mark.unreachable);
      // A checkpoint holds the mark, the log emptied: once it ends, the
      // source is copied again, its log looked at anew.
      AwaitMark(&mark);
      return false;
    }
    Step(CopyStep::kLogHeaderRead);

    uint64_t size = 0;
    if (!main.Size(&size)) Fail("Cannot read the session", given_, errno);
    ko_port::UniqueFd out(ko_port::OpenToOverwrite(to, &copy.id()));
    if (!out.valid()) {
      // The copy's own file, in a folder only this process uses, is no
      // longer the one it made.
      if (errno == ESTALE) mixer_session::throw_replaced_working_file(to);
      Fail("Cannot copy the session", given_, errno, to);
    }
    // In two parts, so that a test may act between them.
    const uint64_t part = size / 2;
    bool copied = main.CopyTo(out.get(), 0, part);
    if (copied) {
      Step(CopyStep::kMainPartCopied);
      copied = main.CopyTo(out.get(), part, size - part);
    }
    if (!copied) {
      if (errno == ESTALE) return false;  // shorter than it was: being changed
      Fail("Cannot copy the session", given_, errno, to);
    }
    if (::close(out.Release()) != 0) Fail("Cannot copy the session", given_, errno, to);
    Step(CopyStep::kMainCopied);

    if (hot) {
      if (::lseek(journal.fd.get(), 0, SEEK_SET) != 0 ||
          !ko_port::CopyOpenFileToNew(journal.fd.get(), to + "-journal", journal.state.size))
        Fail("Cannot copy the session", given_ + "-journal", errno, to + "-journal");
      ko_port::FileState now;
      if (!ko_port::StateOfDescriptor(journal.fd.get(), &now) || now.links == 0 ||
          now != journal.state)
        return false;
    }
    if (has_log) {
      // Removed by its name meanwhile: a log started afresh in its place may
      // have been checkpointed into the main file as it was copied.
      ko_port::FileState now;
      if (!ko_port::StateOfDescriptor(log.fd.get(), &now) || now.links == 0) return false;
      if (::lseek(log.fd.get(), 0, SEEK_SET) != 0 ||
          !ko_port::CopyOpenFileToNew(log.fd.get(), to + "-wal", now.size))
        Fail("Cannot copy the session", given_ + "-wal", errno, to + "-wal");
      // The same header, so the same salts: no writer emptied the log or
      // started it afresh over the frames copied. SQLite makes a log shorter
      // only so: emptied by a truncating checkpoint or on its close, or cut
      // once started afresh.
      unsigned char header_now[kLogHeader] = {};
      if (!ReadAt(log.fd.get(), header_now, sizeof header_now, 0) ||
          std::memcmp(header_now, log_header, sizeof log_header) != 0)
        return false;
    } else if (mark.absent && !ShmAbsent()) {
      return false;
    } else if (mark.held && !FolderHolds(folder_.get(), leaf_ + "-shm", mark.shm.state.id,
                                         given_ + "-shm")) {
      // Removed by its name meanwhile: a writer opening the source makes a
      // "-shm" afresh, whose checkpoints the mark held here does not stop.
      return false;
    }
    // Still the file at the name: the journal and log just read were opened
    // by their names, beside whatever the leaf named then. One that left its
    // leaf was moved, not written: copying again would read the same file.
    if (!FolderHolds(folder_.get(), leaf_, main_.id, given_)) ThrowMoved(given_);
    return true;
  }

  const Found& found() const { return found_; }
  const std::string& sqlite_name() const { return sqlite_name_; }

 private:
  // Takes read mark 0 of the "-shm" beside the source into `mark` where no
  // checkpoint holds it, the "-shm" opened where its close drops no host's
  // lock: in this thread off SQLite's road (the process's own table only
  // where no thread can have one, as for the main file); on it, in a thread
  // of its own table. Where no such thread can be had, it is only looked at.
  void TakeMark(ReadMark* mark) {
    if (road_ == Road::kThroughSqlite) {
      mark->apart = std::make_unique<ko_port::ApartThread>();
      if (!mark->apart->Start(folder_.get())) {
        mark->unreachable = errno;
        mark->apart.reset();
        mark->absent = ShmAbsent();
        return;
      }
    }
    mark->Run([&] { mark->shm = OpenSide("-shm", true); });
    if (!mark->shm.fd.valid()) {
      mark->absent = !mark->shm.vanished;
      return;
    }
    LockMark(mark, 0);
  }

  // Waits for the checkpoint that holds `mark`'s read mark 0 to end, as
  // SQLite's busy timeout would.
  void AwaitMark(ReadMark* mark) {
    if (!mark->shm.fd.valid()) return;  // gone as it was opened
    LockMark(mark, mark_wait_ms_);
    // A checkpoint stopped part-way: later copies do not wait for it again.
    if (!mark->held) mark_wait_ms_ = 0;
  }

  // Read mark 0 taken shared, in the thread its "-shm" is open in, waiting
  // up to `wait_ms` while a checkpoint holds it.
  void LockMark(ReadMark* mark, int wait_ms) {
    mark->Run([&] {
      mark->held = source_lock::HoldOffCheckpoints(mark->shm.fd.get(), wait_ms);
      if (!mark->held && errno != EAGAIN)
        Fail("Cannot lock the session's journal or log", given_ + "-shm", errno);
    });
  }

  // True while no "-shm" is beside the source; looked at, never opened.
  bool ShmAbsent() {
    struct stat st {};
    if (StateAt(folder_.get(), leaf_ + "-shm", &st)) return false;
    if (errno != ENOENT) Fail("Cannot read the session's journal or log", given_ + "-shm", errno);
    return true;
  }

  std::unique_ptr<MainFile> OpenMain(bool through_sqlite) {
    std::unique_ptr<MainFile> main;
    if (through_sqlite) {
      main = source_main_file::OpenThroughSqlite(sqlite_name_);
    } else {
      ko_port::UniqueFd fd(ko_port::AboveStandardStreams(
          ::openat(folder_.get(), leaf_.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
      ko_port::FileState state;
      if (fd.valid() && !ko_port::StateOfDescriptor(fd.get(), &state))
        Fail("Cannot read the session", given_, errno);
      if (fd.valid() && state.id != main_.id) ThrowMoved(given_);
      if (fd.valid()) main = source_main_file::OpenRaw(std::move(fd));
    }
    if (!main) {
      if (errno == ENOENT || errno == ELOOP) ThrowMoved(given_);
      Fail("Cannot read the session", given_, errno);
    }
    // The VFS opened whatever the leaf named then: the file it opened is
    // still at the leaf, and that is the file judged.
    if (!main->StillAtItsName()) {
      if (errno == ESTALE) ThrowMoved(given_);
      Fail("Cannot read the session", given_, errno);
    }
    if (!FolderHolds(folder_.get(), leaf_, main_.id, given_)) ThrowMoved(given_);
    return main;
  }

  void Lock(MainFile& main) {
    if (main.LockShared(kWriterWaitMs)) return;
    if (errno == EAGAIN)
      throw std::runtime_error(
          "Cannot read the session - it stayed locked for writing; let the program writing it "
          "finish, or close it, and convert again: " +
          given_);
    Fail("Cannot lock the session for reading", given_, errno);
  }

  // The side file `suffix` when it carries anything: opened through the
  // folder, never through a link, never blocking. Where others may put files
  // beside the source, it must be the source's owner's and have no other
  // name. An empty one carries nothing and is not opened, unless `even_empty`
  // (a "-shm" is locked whatever it holds).
  Opened OpenSide(const char* suffix, bool even_empty = false) {
    Opened side{suffix, ko_port::UniqueFd(), ko_port::FileState(), false};
    const std::string name = leaf_ + suffix;
    struct stat st {};
    if (!StateAt(folder_.get(), name, &st)) {
      if (errno != ENOENT) Fail("Cannot read the session's journal or log", given_ + suffix, errno);
      return side;
    }
    if (!S_ISREG(st.st_mode)) NotItsOwn(suffix);
    if (st.st_size == 0 && !even_empty) return side;
    side.fd.Reset(ko_port::AboveStandardStreams(::openat(
        folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
    if (!side.fd.valid()) {
      if (errno == ENOENT) {
        side.vanished = true;
        return side;
      }
      if (errno == ELOOP) NotItsOwn(suffix);
      Fail("Cannot read the session's journal or log", given_ + suffix, errno);
    }
    if (!ko_port::StateOfDescriptor(side.fd.get(), &side.state) || ::fstat(side.fd.get(), &st) != 0)
      Fail("Cannot read the session's journal or log", given_ + suffix, errno);
    if (side.state.links == 0) {  // removed as it was opened
      side.fd.Reset();
      side.vanished = true;
      return side;
    }
    if (!S_ISREG(st.st_mode) ||
        (shared_ && (side.state.owner != main_.owner || side.state.links != 1)))
      NotItsOwn(suffix);
    return side;
  }


  [[noreturn]] void NotItsOwn(const char* suffix) const {
    if (shared_)
      mixer_session::throw_foreign_side_file(given_ + suffix, purpose_ == Purpose::kTarget);
    const char* what =
        purpose_ == Purpose::kTarget ? "Cannot replace the target" : "Cannot open the session";
    throw std::runtime_error(std::string(what) +
                             " - its journal or log is a link, or not a regular file: " + given_ +
                             suffix);
  }

  // Where reading it in the process's own table would drop a host's locks.
  [[noreturn]] void ThrowNoThread(int error) const {
    throw std::runtime_error(
        std::string("Cannot read the session - no thread could be started to read it without "
                    "dropping the locks other connections of this program hold on it: ") +
        std::strerror(error) + ": " + given_);
  }

  [[noreturn]] static void Fail(const char* what, const std::string& path, int error,
                                const std::string& other = std::string()) {
    mixer_session::throw_fs_error(what, path, other, error);
  }

  const std::string given_;
  const Purpose purpose_;
  ko_port::UniqueFd folder_;
  ko_port::FileState main_;
  std::string folder_path_;
  std::string leaf_;
  std::string sqlite_name_;  // the VFS's way to the file; empty where unsafe
  bool shared_ = true;
  Found found_;
  Road road_ = Road::kOwnTable;
  int mark_wait_ms_ = kWriterWaitMs;  // for read mark 0, in one reading
};

namespace {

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

void ThrowMoved(const std::string& shown) {
  throw std::runtime_error(
      "Cannot read the session - it was moved or replaced while it was opened; convert again: " +
      shown);
}

bool ReadInPlace(const std::string& path, ko_port::FileId* id) {
  const std::lock_guard<std::mutex> guard(InPlaceLock());
  const auto found = InPlace().find(path);
  if (found == InPlace().end()) return false;
  *id = found->second;
  return true;
}

SourceSnapshot::SourceSnapshot(const std::string& source, const std::string& anchor,
                               Purpose purpose, bool thread_needed)
    : given_(source), path_(source) {
  if (OwnWorkingFile(source)) return;
  source_ = std::make_shared<Source>(source, purpose);
  source_->Open();
  Read(anchor, purpose, thread_needed);
}

SourceSnapshot::SourceSnapshot(const SourceSnapshot& look, const std::string& anchor,
                               Purpose purpose, bool thread_needed)
    : given_(look.given_), source_(look.source_), path_(look.given_) {
  // A conversion's own working file, read by its name as before.
  if (!source_) return;
  Read(anchor, purpose, thread_needed);
}

void SourceSnapshot::Read(const std::string& anchor, Purpose purpose, bool thread_needed) {
  Source& read = *source_;
  if (purpose == Purpose::kQuery) {
    // Read in place, under the lock taken here until the snapshot goes: a
    // writer waits for the query as for a copy. Nothing at all is written.
    held_ = read.HeldInPlace();
    if (held_) {
      path_ = read.sqlite_name();
      shown_ = working_files::ShownAs(path_, given_);
      const std::lock_guard<std::mutex> guard(InPlaceLock());
      InPlace()[path_] = read.found().file;
      in_place_ = path_;
      return;
    }
  }
  const std::string real_anchor = working_files::InRealFolder(anchor);
  folder_ = working_files::PrivateFolder(real_anchor);
  if (folder_.path().empty()) mixer_session::throw_working_file_error(anchor, folder_.error());
  copy_ = working_files::HeldFile(folder_.Beside(anchor));
  if (copy_.path().empty()) mixer_session::throw_working_file_error(anchor, copy_.error());
  copy_place_ = working_files::FolderOf(real_anchor) + "/" + folder_.name();
  read.WithMain(
      [&](MainFile& main) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
          if (read.CopyInto(main, copy_)) return;
        }
        ThrowChanged(given_);
      },
      thread_needed);
  Settle(copy_.path());
  shown_ = working_files::ShownAs(copy_.path(), given_);
  path_ = copy_.path();
}

const Found* SourceSnapshot::found() const { return source_ ? &source_->found() : nullptr; }

SourceSnapshot::SourceSnapshot() = default;
SourceSnapshot::~SourceSnapshot() { LetGo(); }
SourceSnapshot::SourceSnapshot(SourceSnapshot&& other) noexcept { *this = std::move(other); }

SourceSnapshot& SourceSnapshot::operator=(SourceSnapshot&& other) noexcept {
  if (this == &other) return *this;
  LetGo();
  folder_ = std::move(other.folder_);
  copy_ = std::move(other.copy_);
  given_ = std::move(other.given_);
  source_ = std::move(other.source_);
  held_ = std::move(other.held_);
  in_place_ = std::move(other.in_place_);
  other.in_place_.clear();
  shown_ = std::move(other.shown_);
  path_ = std::move(other.path_);
  copy_place_ = std::move(other.copy_place_);
  return *this;
}

void SourceSnapshot::LetGo() noexcept {
  if (!in_place_.empty()) {
    const std::lock_guard<std::mutex> guard(InPlaceLock());
    InPlace().erase(in_place_);
    in_place_.clear();
  }
  held_.reset();
}

void SourceSnapshot::Unlock() { held_.reset(); }

void SourceSnapshot::Discard() {
  if (!in_place_.empty()) {
    LetGo();
    return;
  }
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
