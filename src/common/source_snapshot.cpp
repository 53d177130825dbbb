#include "common/source_snapshot.h"

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "common/sql_utils.h"
#include "platform/port.h"

namespace source_snapshot {
namespace {

// A source that changes under three copies in a row is being written.
const int kAttempts = 3;

// The side files that carry committed content: the log, and a journal that
// may be hot. "-shm" is SQLite's index of the log, rebuilt from it.
const char* const kCarried[] = {"-wal", "-journal"};

// True when the file `real` (links resolved) lies in a folder where another
// user may make or replace entries. A path through a held descriptor
// ("/proc/self/fd/N/...") reaches its folder whatever happens to the
// folder's name: only who may write the folder itself counts.
bool OthersMayPutFilesBeside(const std::string& real) {
  const int fd = ko_port::OpenFolder(working_files::FolderOf(real));
  if (fd < 0) return false;  // the read itself says what is wrong
  const bool pinned = working_files::DescriptorPrefixLength(real) != 0;
  const bool only_owners =
      pinned ? ko_port::OnlyOwnersMayWrite(fd) : ko_port::OnlyOwnersMayCreateIn(fd);
  ko_port::CloseFile(fd);
  return !only_owners;
}

// The source's files open as themselves: the database, then each side file
// that is there.
struct SourceFiles {
  struct File {
    std::string suffix;
    ko_port::UniqueFd fd;
    ko_port::FileState state;
  };
  std::vector<File> files;

  bool Has(const char* suffix) const {
    for (const File& file : files)
      if (file.suffix == suffix) return true;
    return false;
  }
};

// Opens the source `real` and its side files, each confirmed on its
// descriptor; throws for a source that cannot be read or a side file that
// is not its own. False when a side file was removed as it was opened: a
// writer finished with it, and the source is changing.
bool OpenSource(const std::string& real, SourceFiles* source) {
  ko_port::FileState main;
  ko_port::UniqueFd fd(ko_port::OpenToRead(real, &main));
  if (!fd.valid()) mixer_session::throw_fs_error("Cannot read the session", real, "", errno);
  source->files.push_back({"", std::move(fd), main});
  for (const char* suffix : kCarried) {
    const std::string side = real + suffix;
    ko_port::FileState state;
    ko_port::UniqueFd side_fd(ko_port::OpenToRead(side, &state));
    if (!side_fd.valid()) {
      if (errno == ENOENT) continue;
      mixer_session::throw_foreign_side_file(side);
    }
    source->files.push_back({suffix, std::move(side_fd), state});
    if (state.links == 0) return false;
    if (state.owner != main.owner || state.links != 1) mixer_session::throw_foreign_side_file(side);
  }
  return true;
}

// True when the source's files are what they were when opened: each
// unchanged on its descriptor and still at its name, and no side file come
// meanwhile.
bool Unchanged(const std::string& real, const SourceFiles& source) {
  for (const SourceFiles::File& file : source.files) {
    ko_port::FileState now;
    if (!ko_port::StateOfDescriptor(file.fd.get(), &now) || now != file.state ||
        !ko_port::NamesFile(real + file.suffix, file.state.id))
      return false;
  }
  for (const char* suffix : kCarried)
    if (!source.Has(suffix) && ko_port::FileExists(real + suffix)) return false;
  return true;
}

// Copies the source's files into the copy `copy` and files named after it;
// false when the source changed meanwhile.
bool CopyOnce(const std::string& real, const working_files::HeldFile& copy) {
  SourceFiles source;
  if (!OpenSource(real, &source)) return false;
  for (const SourceFiles::File& file : source.files) {
    const std::string to = copy.path() + file.suffix;
    const bool ok = file.suffix.empty()
                        ? ko_port::CopyOpenFileInto(file.fd.get(), to, &copy.id())
                        : ko_port::CopyOpenFileToNew(file.fd.get(), to);
    if (!ok)
      mixer_session::throw_fs_error("Cannot copy the session", real + file.suffix, to, errno);
  }
  return Unchanged(real, source);
}

// The copy's hot journal, if it has one, rolled back: a read-only
// connection could not, and would fail to read it at all.
void Settle(const std::string& copy) {
  if (!ko_port::FileExists(copy + "-journal")) return;
  mixer_session::SqliteConection connection;
  connection.open_db(copy.c_str());
  connection.exec("PRAGMA schema_version;");
  connection.close();
}

}  // namespace

SourceSnapshot::SourceSnapshot(const std::string& source, const std::string& anchor)
    : path_(source) {
  // A missing source is left to the open, which names it.
  if (working_files::IsHeldHere(source) || ko_port::KindOf(source) != ko_port::FileKind::kRegular)
    return;
  // A link at the source's name counts too: whoever may replace it may
  // point it at a file of theirs with anything beside it.
  const std::string real = mixer_session::side_file_base(source);
  if (!OthersMayPutFilesBeside(real) &&
      (!ko_port::IsSymbolicLink(source) ||
       !OthersMayPutFilesBeside(working_files::InRealFolder(source))))
    return;

  folder_ = working_files::PrivateFolder(working_files::InRealFolder(anchor));
  if (folder_.path().empty()) mixer_session::throw_working_file_error(anchor, folder_.error());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    copy_ = working_files::HeldFile(folder_.Beside(anchor));
    if (copy_.path().empty()) mixer_session::throw_working_file_error(anchor, copy_.error());
    if (CopyOnce(real, copy_)) {
      Settle(copy_.path());
      shown_ = working_files::ShownAs(copy_.path(), source);
      path_ = copy_.path();
      return;
    }
  }
  throw std::runtime_error(
      "Cannot read the session - it changed each time it was copied, so another program is "
      "writing it; close that program and convert again: " +
      source);
}

}  // namespace source_snapshot
