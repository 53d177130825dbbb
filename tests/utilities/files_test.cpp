/*
 * Tests the file layer on real files in a scratch folder: the file objects, the path type WCStPath
 * and the free FM functions, down to the XML tree builder's file reads and writes. Each test pins
 * the exact negative code returned for missing, existing, overlong, irregular or short files. It
 * then checks on disk that a refused call left source and target as they were. Two helpers make
 * failures show instead of hanging or ending the process: FileSizeLimit lowers the file size limit
 * to provoke short writes, and FifoWatchdog opens a FIFO so that a call blocked on it returns.
 */
#include "utilities/fm/file_objects.h"
#include "utilities/fm/files.h"
#include "utilities/fm/path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oracle.h"
#include "platform/port.h"
#include "support/scratch.h"
#include "utilities/memory/memory_block.h"
#include "utilities/xml/xml_tree_builder.h"

namespace {

namespace ko = koKorvoV13_3_0_349;
namespace FM = ko::FM;
using FM::WCStPath;
using ko::Utils::WCStMemObj;

WCStPath P(const std::string& text) { return WCStPath(text.c_str(), true); }

// Copies a block's bytes into a string, zero bytes included, so that its exact content can be
// compared.
std::string Bytes(const WCStMemObj& m) {
  return std::string(static_cast<const char*>(m.GetPtr()), m.GetPtrSize());
}

TEST(Files, OpeningAndCreating) {
  const std::string dir = ko_test::ScratchDir();
  // Opening a missing file for writing fails at once with -1002 and leaves the object invalid. A
  // later Write on it returns -1026.
  FM::WCStFileWrite missing(P(dir + "/missing"));
  EXPECT_EQ(-1002, missing.GetError());
  EXPECT_FALSE(missing.IsValid());
  size_t n = 0;
  EXPECT_EQ(-1026, missing.Write("x", 1, n));

  {
    // eOpenOrCreate makes the missing folders new and new/sub on the way.
    FM::WCStFileCreate created(P(dir + "/new/sub/file.txt"), ko::eOpenOrCreate, ko::eWritePerm, 0644);
    ASSERT_TRUE(created.IsValid());
    EXPECT_EQ(0, created.WriteFromString(std::string("hello")));
    const int32_t before = created.GetError();
    // A null string writes nothing and returns the object's error as it was.
    EXPECT_EQ(before, created.WriteFromString(static_cast<const char*>(nullptr)));
    // A position mode of 3, cast in, makes SetCursor store -1017 as the object's error.
    created.SetCursor(0, static_cast<ko::WEPositionMode>(3));
    EXPECT_EQ(-1017, created.GetError());
  }
  // Leaving the scope closes the file, so its content can be read back.
  EXPECT_EQ("hello", ko_test::ReadFileBytes(dir + "/new/sub/file.txt"));
  FM::WCStFileCreate exclusive(P(dir + "/new/sub/file.txt"), ko::eCreateNew, ko::eWritePerm, 0644);
  EXPECT_EQ(-1003, exclusive.GetError());

  {
    // WCStFileWrite opens an existing file so that writes land after its content, as the result
    // "hello world" shows.
    FM::WCStFileWrite append(P(dir + "/new/sub/file.txt"));
    ASSERT_TRUE(append.IsValid());
    EXPECT_EQ(0, append.WriteFromString(ko::WCFixedString<15>(" world")));
  }
  EXPECT_EQ("hello world", ko_test::ReadFileBytes(dir + "/new/sub/file.txt"));
}

TEST(Files, TooLongPathTextsAreRefusedNotCut) {
  const std::string dir = ko_test::ScratchDir();
  std::string deep = dir;
  while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
  // The first 1023 bytes. The last checks use it to show that a cut text was not used in place of
  // the full one.
  const std::string cut = deep.substr(0, 1023);
  ASSERT_EQ(0, ::system(("mkdir -p '" + deep + "'").c_str()));
  const WCStPath too_long = P(deep + "/file");
  // The refusal is recorded in the path itself, before any file is touched.
  EXPECT_EQ(-1024, too_long.GetError());
  FM::WCStFileCreate create(too_long, ko::eCreateAlways, ko::eWritePerm, 0644);
  EXPECT_EQ(-1024, create.GetError());
  FM::WCStFileRead read(too_long);
  EXPECT_EQ(-1024, read.GetError());
  // Every operation through the refused text says why it failed.
  ko_test::WriteBytes(dir + "/src", "src");
  const WCStPath source = P(dir + "/src");
  EXPECT_EQ(-1024, FM::CreateFolder(too_long));
  EXPECT_EQ(-1024, FM::DeleteFileSystemObject(too_long));
  EXPECT_EQ(-1024, FM::DeleteFileSystemObjectRecursively(too_long));
  EXPECT_EQ(-1024, FM::DuplicateFile(source, too_long, ko::eCreateAlways));
  EXPECT_EQ(-1024, FM::MoveFileSystemObject(source, too_long));
  EXPECT_EQ(-1024, FM::DuplicateFile(too_long, source, ko::eCreateAlways));
  EXPECT_EQ(-1024, FM::MoveFileSystemObject(too_long, source));
  EXPECT_EQ(-1024, FM::WriteFileFromWCStMemObj(too_long, WCStMemObj("x", 1)));
  WCStMemObj block;
  EXPECT_EQ(-1024, FM::ReadFileToWCStMemObj(too_long, block));
  ko::XML::CXMLElement root;
  ko::XML::CXMLTreeBuilder builder(root);
  EXPECT_EQ(-1024, builder.BuildFromFile(too_long));
  root.m_Name = "r";  // a tree the writer takes, so that only the path fails
  EXPECT_EQ(-1024, builder.WriteToDataFork(too_long));
  // The source survives the refused move and copy, and nothing was made at the cut path or the
  // full path.
  EXPECT_EQ("src", ko_test::ReadFileBytes(dir + "/src"));
  EXPECT_FALSE(ko_port::FileExists(cut));
  EXPECT_FALSE(ko_port::FileExists(deep + "/file"));
}

TEST(Files, WholeFileReadsNeverPadOrCutAsSuccess) {
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/empty", "");
  // The block starts as "junk" to show that reading an empty file empties it rather than leaving
  // old bytes.
  WCStMemObj block("junk", 4);
  EXPECT_EQ(0, FM::ReadFileToWCStMemObj(P(dir + "/empty"), block));
  EXPECT_EQ(0u, block.GetPtrSize());

  ko::WTPathType* ref = nullptr;
  ASSERT_EQ(0, FM::CreatePathRefFromString((dir + "/empty").c_str(), ref, true));
  ko::WTOpenFileType* handle = nullptr;
  ASSERT_EQ(0, FM::OpenFile(ref, ko::eReadPerm, handle));
  // Through an open handle the empty file gives -4001, where the path-level read above succeeded
  // with nothing.
  EXPECT_EQ(-4001, FM::ReadTheWholeFile(handle, block));
  FM::CloseFile(handle);
  FM::DisposePathRef(ref);

  std::string big;
  // 3 MiB of bytes, cycling through all 256 values since 7 is odd, must round-trip unchanged
  // through the whole-file write and read.
  for (int i = 0; i < 3 * 1024 * 1024; ++i) big += static_cast<char>(i * 7);
  EXPECT_EQ(0, FM::WriteFileFromWCStMemObj(P(dir + "/big"), WCStMemObj(big.data(), big.size())));
  EXPECT_EQ(big, ko_test::ReadFileBytes(dir + "/big"));
  WCStMemObj read_back;
  EXPECT_EQ(0, FM::ReadFileToWCStMemObj(P(dir + "/big"), read_back));
  EXPECT_EQ(big, Bytes(read_back));

  // Reading the file's size from the middle runs out early: a failure, and
  // neither zero padding nor the cut text is handed out as the content.
  ko_test::WriteBytes(dir + "/ten", "0123456789");
  FM::WCStFileRead file(P(dir + "/ten"));
  // From byte 4 only six of the file's ten bytes remain, fewer than its size.
  file.SetCursor(4, ko::eFromStart);
  std::string text = "keep";
  EXPECT_EQ(-1011, file.ReadToStdString(text));
  // On failure ReadToStdString leaves the string as it was.
  EXPECT_EQ("keep", text);
  file.SetCursor(4, ko::eFromStart);
  WCStMemObj partial;
  EXPECT_EQ(-1011, file.ReadToWCStMemObj(partial));
  // ReadToWCStMemObj fails too, but its block holds the six bytes that were read.
  EXPECT_EQ("456789", Bytes(partial));
  file.SetCursor(0, ko::eFromStart);
  EXPECT_EQ(0, file.ReadToStdString(text));
  // On success the content is appended after the old "keep".
  EXPECT_EQ("keep0123456789", text);
}

TEST(Files, WholeFileReadsOfAFileShorterThanItsSizeFail) {
  // A kernel attribute file reports a size of a page but holds a few bytes:
  // the whole-file reads run out early, deterministically.
  const std::string attribute = "/sys/devices/system/cpu/online";
  const std::string content = ko_test::ReadFileBytes(attribute);
  // The test is skipped where the attribute cannot be read, or where it reports its true size,
  // since then no short read can be provoked.
  if (content.empty()) GTEST_SKIP() << "no readable " << attribute;
  ko::WTPathType* ref = nullptr;
  ASSERT_EQ(0, FM::CreatePathRefFromString(attribute.c_str(), ref, true));
  ko::WTOpenFileType* handle = nullptr;
  ASSERT_EQ(0, FM::OpenFile(ref, ko::eReadPerm, handle));
  uint64_t size = 0;
  ASSERT_EQ(0, FM::GetFileSizeFromOpenFileRef(handle, size));
  if (size <= content.size()) GTEST_SKIP() << "the attribute reports its true size";
  WCStMemObj block;
  // The handle read fails with -1011 but hands back exactly the bytes it read.
  EXPECT_EQ(-1011, FM::ReadTheWholeFile(handle, block));
  EXPECT_EQ(content, Bytes(block));  // what was read, never padding
  FM::CloseFile(handle);
  FM::DisposePathRef(ref);

  WCStMemObj whole;
  // The path-level reads fail with the same -1011.
  EXPECT_EQ(-1011, FM::ReadFileToWCStMemObj(P(attribute), whole));
  std::string text = "keep";
  FM::WCStFileRead file(P(attribute));
  EXPECT_EQ(-1011, file.ReadToStdString(text));
  EXPECT_EQ("keep", text);
}

// Lets a process write at most `limit` bytes into any file while it lives;
// a write across the limit is cut short, the next one fails (EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // SIGXFSZ is ignored first. Its default action ends the process; while it is ignored, a write
    // past the limit fails with EFBIG instead.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    // Only the soft limit is lowered and the hard limit stays, so the destructor can raise the
    // soft limit back.
    lowered.rlim_cur = limit;
    // ok() is false when the limit could not be set, and the test then stops before writing
    // without a limit.
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  // Restores the limit first, then the handler that the constructor replaced.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

TEST(Files, WholeFileWritesReportAShortWriteAsFailure) {
  const std::string dir = ko_test::ScratchDir();
  // 5000 bytes against a limit of 1000, so every write below runs into the limit.
  const std::string big(5000, 'b');
  ko::XML::CXMLElement root("root", big.c_str());
  ko::XML::CXMLTreeBuilder tree(root);
  root.SetError(0);
  // Set after the tree is built, so that only the writes below meet the limit.
  FileSizeLimit limit(1000);
  ASSERT_TRUE(limit.ok());

  // One system write: the count says how much went, the call succeeds.
  {
    FM::WCStFileCreate file(P(dir + "/single"), ko::eCreateAlways, ko::eWritePerm, 0644);
    size_t written = 0;
    // A single Write past the limit returns 0 and reports through `written` that 1000 of the 5000
    // bytes went out.
    EXPECT_EQ(0, file.Write(big.data(), big.size(), written));
    EXPECT_EQ(1000u, written);
  }
  // Whole-file writes keep going and report the failure that stops them.
  EXPECT_NE(0, FM::WriteFileFromWCStMemObj(P(dir + "/block"), WCStMemObj(big.data(), big.size())));
  {
    FM::WCStFileCreate file(P(dir + "/string"), ko::eCreateAlways, ko::eWritePerm, 0644);
    // WriteFromString reports the failure and also stores it as the object's error.
    EXPECT_NE(0, file.WriteFromString(big));
    EXPECT_NE(0, file.GetError());
  }
  EXPECT_NE(0, tree.WriteToDataFork(P(dir + "/tree.xml")));
  // The tree writer stopped at the limit: exactly 1000 bytes reached the file.
  EXPECT_EQ(1000u, ko_test::ReadFileBytes(dir + "/tree.xml").size());
}

TEST(Files, CopiesCompareIdentityNotText) {
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/src.txt", "content");
  // A symbolic link and a hard link both reach the source's file under another text.
  ASSERT_EQ(0, ::symlink((dir + "/src.txt").c_str(), (dir + "/alias").c_str()));
  ASSERT_EQ(0, ::link((dir + "/src.txt").c_str(), (dir + "/hard").c_str()));
  ::mkdir((dir + "/folder").c_str(), 0755);

  // Copying a file onto itself gives -1030 however it is named: by the same text, through a
  // symbolic link, through a hard link or through "./". The source keeps its content.
  EXPECT_EQ(-1030, FM::DuplicateFile(P(dir + "/src.txt"), P(dir + "/src.txt"), ko::eOpenOrCreate));
  EXPECT_EQ(-1030, FM::DuplicateFile(P(dir + "/src.txt"), P(dir + "/alias"), ko::eCreateAlways));
  EXPECT_EQ(-1030, FM::DuplicateFile(P(dir + "/src.txt"), P(dir + "/hard"), ko::eCreateAlways));
  EXPECT_EQ(-1030, FM::DuplicateFile(P(dir + "/alias"), P(dir + "/./src.txt"), ko::eOpenOrCreate));
  EXPECT_EQ("content", ko_test::ReadFileBytes(dir + "/src.txt"));

  // A folder as target receives the copy under the source's leaf, as folder/src.txt.
  EXPECT_EQ(0, FM::DuplicateFile(P(dir + "/src.txt"), P(dir + "/folder"), ko::eOpenOrCreate));
  EXPECT_EQ("content", ko_test::ReadFileBytes(dir + "/folder/src.txt"));
  ko_test::WriteBytes(dir + "/other", "other");
  // eCreateNew refuses an existing target with -1003 and leaves it unchanged; eOpenOrCreate then
  // overwrites it.
  EXPECT_EQ(-1003, FM::DuplicateFile(P(dir + "/src.txt"), P(dir + "/other"), ko::eCreateNew));
  EXPECT_EQ("other", ko_test::ReadFileBytes(dir + "/other"));
  EXPECT_EQ(0, FM::DuplicateFile(P(dir + "/src.txt"), P(dir + "/other"), ko::eOpenOrCreate));
  EXPECT_EQ("content", ko_test::ReadFileBytes(dir + "/other"));
  // A missing source gives -1002 and a folder as source gives -1020.
  EXPECT_EQ(-1002, FM::DuplicateFile(P(dir + "/none"), P(dir + "/x"), ko::eOpenOrCreate));
  EXPECT_EQ(-1020, FM::DuplicateFile(P(dir + "/folder"), P(dir + "/x"), ko::eOpenOrCreate));
}

TEST(Files, MovesDeletesFoldersAndListing) {
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/a", "A");
  ko_test::WriteBytes(dir + "/b", "B");
  // A move never replaces an existing target: it returns -1003, and both files keep their content.
  EXPECT_EQ(-1003, FM::MoveFileSystemObject(P(dir + "/a"), P(dir + "/b")));
  EXPECT_EQ("A", ko_test::ReadFileBytes(dir + "/a"));
  EXPECT_EQ("B", ko_test::ReadFileBytes(dir + "/b"));
  EXPECT_EQ(0, FM::MoveFileSystemObject(P(dir + "/a"), P(dir + "/c")));
  EXPECT_EQ("A", ko_test::ReadFileBytes(dir + "/c"));
  // After the move `a` is gone, so moving it again gives -1002.
  EXPECT_EQ(-1002, FM::MoveFileSystemObject(P(dir + "/a"), P(dir + "/d")));

  // Deleting something missing gives -1022, not the -1002 that the other calls return.
  EXPECT_EQ(-1022, FM::DeleteFileSystemObject(P(dir + "/missing")));
  EXPECT_EQ(0, FM::DeleteFileSystemObject(P(dir + "/c")));
  // CreateFolder on an existing file gives -1018. On a new path it creates each missing level.
  EXPECT_EQ(-1018, FM::CreateFolder(P(dir + "/b")));
  EXPECT_EQ(0, FM::CreateFolder(P(dir + "/x/y/z")));
  EXPECT_TRUE(P(dir + "/x/y/z").IsFolder());

  ko::WTPathType* item = nullptr;
  // Set to a non-null value, so the check below shows that FindFirstFolderItem clears it for an
  // empty folder.
  void* it = reinterpret_cast<void*>(1);
  EXPECT_EQ(-1029, FM::FindFirstFolderItem(P(dir + "/x/y/z").GetPathRef(), it, item));
  EXPECT_EQ(nullptr, it);
  // A file cannot be listed as a folder: -1018.
  EXPECT_EQ(-1018, FM::FindFirstFolderItem(P(dir + "/b").GetPathRef(), it, item));

  int seen = 0;
  // Each item found is handed to the caller and disposed of here. The loop ends at the first
  // nonzero code, which leaves the iterator null.
  for (int32_t err = FM::FindFirstFolderItem(P(dir).GetPathRef(), it, item); err == 0;
       err = FM::FindNextFolderItem(it, item)) {
    ++seen;
    FM::DisposePathRef(item);
  }
  EXPECT_EQ(2, seen);  // "b" and "x"
  EXPECT_EQ(nullptr, it);
  EXPECT_EQ(0, FM::DeleteFileSystemObjectRecursively(P(dir + "/x")));
  EXPECT_FALSE(P(dir + "/x").IsExist());
}

TEST(Files, AttributesTemporaryFilesAndLinks) {
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/f", "12345");
  WCStPath f = P(dir + "/f");
  EXPECT_EQ(5u, f.GetFileSize());
  EXPECT_GT(f.GetFileLastWriteTime(), 1600000000);
  EXPECT_FALSE(f.IsLocked());
  // Setting the file read-only makes IsLocked true and clears the owner's write bit 0200.
  ASSERT_TRUE(ko_port::SetReadOnly(dir + "/f", true));
  EXPECT_TRUE(f.IsLocked());
  int bits = 0;
  EXPECT_EQ(0, f.GetPermissions(bits));
  EXPECT_EQ(0, bits & 0200);
  WCStPath folder = P(dir);
  // For a folder GetFileSize gives 0 and stores -1020 in the path's error.
  EXPECT_EQ(0u, folder.GetFileSize());
  EXPECT_EQ(-1020, folder.GetError());

  ko::WTOpenFileType* handle = nullptr;
  ko::WTPathType* temp = nullptr;
  ASSERT_EQ(0, FM::CreateTempFile(P(dir + "/tmp").GetPathRef(), handle, temp));
  WCStPath temp_path;
  temp_path.TakeOver(temp);
  // CreateTempFile hands back an open handle and the new file's path, whose leaf starts with "WS".
  EXPECT_EQ(0, temp_path.GetLeaf().find("WS"));
  size_t n = 0;
  EXPECT_EQ(0, FM::WriteToFile(handle, "abc", 3, n));
  EXPECT_EQ(3u, n);
  FM::CloseFile(handle);
  // The three bytes written through the handle show in the size once the handle is closed.
  EXPECT_EQ(3u, temp_path.GetFileSize());

  ko::WTPathType* link = nullptr;
  ASSERT_EQ(0, FM::CreatePathRefFromString((dir + "/shortcut").c_str(), link, true));
  // The link gets ".lnk" added to the name it was given, as the path string below shows.
  ASSERT_EQ(0, FM::CreateFileSystemLink(f.GetPathRef(), ko::eOpenOrCreate, link, "--ignored"));
  WCStPath lnk;
  lnk.TakeOver(link);
  EXPECT_STREQ((dir + "/shortcut.lnk").c_str(), lnk.GetPathString().c_str());
  EXPECT_TRUE(lnk.IsFileSystemLink());
  // IsFile is true for the link when passed true and false when passed false.
  EXPECT_TRUE(lnk.IsFile(true));
  EXPECT_FALSE(lnk.IsFile(false));
  // Resolving turns the link's path into the file's own path, which compares equal to f.
  lnk.ResolveFileSystemLink();
  EXPECT_EQ(f, lnk);
  EXPECT_FALSE(f.IsFileSystemLink());
}

// Opens the FIFO's both ends now and then until stopped, so that a call that
// wrongly blocks on it comes back and the test fails instead of hanging.
class FifoWatchdog {
 public:
  // Each round waits five seconds unless stopped. If the wait times out, it opens the FIFO for
  // reading and writing without blocking, which lets a blocked open of either end complete, then
  // holds it for 100 ms and closes it.
  explicit FifoWatchdog(const std::string& fifo)
      : thread_([this, fifo] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stop_) {
            // wait_for with a predicate returns true only when stop_ was set, so a notify ends the
            // thread at once.
            if (cv_.wait_for(lock, std::chrono::seconds(5), [this] { return stop_; })) break;
            // Set whenever a round times out, that is, whenever the test runs five seconds without
            // the watchdog being stopped.
            fired_ = true;
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            // The lock is dropped while the FIFO is held, so that the destructor can set stop_
            // meanwhile.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (fd >= 0) ::close(fd);
            lock.lock();
          }
        }) {}
  // Sets stop_ under the lock before notifying, so the thread cannot miss it between its check and
  // its wait, then joins the thread.
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  // Atomic, since the test thread reads it while the watchdog thread may write it.
  std::atomic<bool> fired_{false};
  // Declared last because members are built in declaration order, so the mutex, the condition and
  // stop_ exist before the thread starts to use them.
  std::thread thread_;
};

TEST(Files, WhereAFileIsMeantOnlyARegularFileIsTaken) {
  const std::string dir = ko_test::ScratchDir();
  ASSERT_EQ(0, ::mkfifo((dir + "/fifo").c_str(), 0644));
  ASSERT_EQ(0, ::symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()));
  ko_test::WriteBytes(dir + "/src", "src");
  FifoWatchdog watchdog(dir + "/fifo");
  struct Row {
    std::string path;
    int32_t code;  // of reading, writing and copying from it
    bool exists;
  };
  // None of these is a regular file: a FIFO, a character device, a folder, and a dangling symbolic
  // link that counts as missing.
  std::vector<Row> rows = {
      {dir + "/fifo", -1020, true},
      {"/dev/null", -1020, true},
      {dir, -1019, true},
      {dir + "/dangling", -1002, false},  // as its missing target
  };
  // A bound Unix socket adds a row only when its path fits sun_path and bind succeeds; otherwise
  // it is left out.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir + "/socket";
  if (sock >= 0 && socket_path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      rows.push_back({socket_path, -1020, true});
  }
  for (const Row& r : rows) {
    const WCStPath path = P(r.path);
    // Every refused read must leave the block's "keep" untouched.
    WCStMemObj block("keep", 4);
    EXPECT_EQ(r.code, FM::ReadFileToWCStMemObj(path, block)) << r.path;
    EXPECT_EQ("keep", Bytes(block)) << r.path;
    EXPECT_EQ(r.code, FM::WCStFileWrite(path).GetError()) << r.path;
    EXPECT_FALSE(path.IsWritable()) << r.path;
    EXPECT_FALSE(path.IsFile()) << r.path;
    EXPECT_EQ(r.exists, path.IsExist()) << r.path;
    // Copying from any of them gives -1020, even from the folder; only the missing target gives
    // -1002.
    EXPECT_EQ(r.code == -1002 ? -1002 : -1020, FM::DuplicateFile(path, P(dir + "/copy"), ko::eCreateAlways))
        << r.path;
    if (r.code != -1002) {  // a missing target is created: nothing to refuse
      EXPECT_EQ(r.code, FM::WriteFileFromWCStMemObj(path, WCStMemObj("x", 1))) << r.path;
      EXPECT_EQ(r.code, FM::WCStFileCreate(path, ko::eCreateAlways, ko::eReadWritePerm, 0644).GetError())
          << r.path;
    }
  }
  if (sock >= 0) ::close(sock);
  // A fired watchdog means the test ran long enough for the watchdog to step in, as a call waiting
  // on the FIFO would make it.
  EXPECT_FALSE(watchdog.fired()) << "a call blocked on the FIFO";
  // No copy was made, and opening the dangling link for writing did not create its target.
  EXPECT_FALSE(ko_port::FileExists(dir + "/copy"));
  EXPECT_FALSE(ko_port::FileExists(dir + "/gone"));
  // The regular file still counts as writable, so the refusals above come from the kind of file.
  EXPECT_TRUE(P(dir + "/src").IsWritable());
}

TEST(Files, CopyOverALongLeafName) {
  // The copy goes through a temporary name in the same folder, which must
  // fit the 255-byte limit whatever the leaf.
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/src", "new");
  // At both lengths, 255 bytes being the longest leaf, the copy must replace "old" with "new".
  for (size_t length : {240u, 255u}) {
    const std::string target = dir + "/" + std::string(length, 'L');
    ko_test::WriteBytes(target, "old");
    EXPECT_EQ(0, FM::DuplicateFile(P(dir + "/src"), P(target), ko::eCreateAlways)) << length;
    EXPECT_EQ("new", ko_test::ReadFileBytes(target)) << length;
  }
}

TEST(Files, XmlTreeThroughFiles) {
  const std::string dir = ko_test::ScratchDir();
  ko::XML::CXMLElement root("root", "");
  root.push_back(new ko::XML::CXMLElement("child", "text"));
  ko::XML::CXMLTreeBuilder writer(root);
  root.SetError(0);
  // The out folder does not exist yet; the writer creates it.
  ASSERT_EQ(0, writer.WriteToDataFork(P(dir + "/out/tree.xml")));
  // Children are indented by four spaces, and the file ends with a newline.
  EXPECT_EQ("<root>\n    <child>text</child>\n</root>\n", ko_test::ReadFileBytes(dir + "/out/tree.xml"));

  ko::XML::CXMLElement again;
  ko::XML::CXMLTreeBuilder reader(again);
  EXPECT_EQ(0, reader.BuildFromFile(P(dir + "/out/tree.xml")));
  EXPECT_TRUE(again.IsValid());
  EXPECT_STREQ("text", again.SubElementText("child"));

  ko::XML::CXMLElement none;
  ko::XML::CXMLTreeBuilder missing(none);
  EXPECT_EQ(-1002, missing.BuildFromFile(P(dir + "/nothing.xml")));
  ko_test::WriteBytes(dir + "/empty.xml", "");
  // An empty file gives -1039, apart from the -1002 of a missing one; the same builder serves both
  // reads.
  EXPECT_EQ(-1039, missing.BuildFromFile(P(dir + "/empty.xml")));
}

}  // namespace
