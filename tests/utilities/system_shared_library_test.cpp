/*
 * Tests loading a shared library, looking up its exports, finding which loaded module owns an
 * address, reading a module's file path and releasing the handle. It also checks the error codes
 * for missing files, non-library files, null handles and over-long paths. The library under test
 * is the one named by KO_FERRULE_SO, and the program's own image is compared with dlopen(nullptr).
 * Handles taken by LoadDLL or TryLoadDLL are given back by the end of the test that took them.
 */
#include "utilities/system/shared_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch.h"
#include "utilities/fm/path.h"

namespace {

namespace U = koKorvoV13_3_0_349::Utils;
using koKorvoV13_3_0_349::WTNativeDLLRefType;
using koKorvoV13_3_0_349::FM::WCStPath;

// Turns a pointer into the signed 64-bit address form GetNativeDLLRefOfFunction takes, going
// through intptr_t.
int64_t AddressOf(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

// An empty function in the test program itself, whose address belongs to the main executable, not
// the library.
void LocalFunction() {}

TEST(SharedLibrary, LoadsLooksUpAndReleases) {
  WTNativeDLLRefType* library = nullptr;
  ASSERT_EQ(0, U::LoadDLL(WCStPath(KO_FERRULE_SO), library));
  ASSERT_NE(nullptr, library);

  void (*function)() = nullptr;
  EXPECT_EQ(0, U::GetSymbol(library, "QLR_ConvertSession", function));
  ASSERT_NE(nullptr, function);
  EXPECT_EQ(reinterpret_cast<void*>(function), U::GetSymbol(library, "QLR_ConvertSession"));
  EXPECT_EQ(reinterpret_cast<void*>(function), U::GetSymbolIfExist(library, "QLR_ConvertSession"));

  // function is made non-null first, so the checks below show that a failed lookup clears it.
  function = LocalFunction;
  EXPECT_EQ(-1, U::GetSymbol(library, "QLR_NoSuchExport", function));
  EXPECT_EQ(nullptr, function);
  EXPECT_EQ(-1, U::GetSymbolIfExist(library, "QLR_NoSuchExport", function));
  EXPECT_EQ(nullptr, U::GetSymbol(library, "QLR_NoSuchExport"));
  EXPECT_EQ(-2013, U::GetSymbol(nullptr, "QLR_ConvertSession", function));  // never a global search

  // The module of an address is the handle the loader gave.
  WTNativeDLLRefType* owner = nullptr;
  ASSERT_EQ(0, U::GetNativeDLLRefOfFunction(AddressOf(U::GetSymbol(library, "QLR_ConvertSession")),
                                            owner));
  EXPECT_EQ(library, owner);
  WCStPath file;
  EXPECT_EQ(0, U::GetPathToOpenDLL(owner, file));
  EXPECT_TRUE(std::filesystem::equivalent(KO_FERRULE_SO, file.GetPathString().c_str()));
  EXPECT_EQ(-2, U::GetDLLRetainCount(library));

  // ReleaseDLL nulls the caller's pointer, so the second call below sees null.
  U::ReleaseDLL(library);
  EXPECT_EQ(nullptr, library);
  U::ReleaseDLL(library);  // null: nothing
}

TEST(SharedLibrary, TheProgramItselfAndAddressesOfNoModule) {
  WTNativeDLLRefType* owner = nullptr;
  ASSERT_EQ(0, U::GetNativeDLLRefOfFunction(AddressOf(reinterpret_cast<void*>(&LocalFunction)), owner));
  // dlopen with a null name returns the main program's handle, which the owner of LocalFunction
  // must equal; dlclose drops the extra reference taken here.
  void* self = ::dlopen(nullptr, RTLD_NOW);
  EXPECT_EQ(self, static_cast<void*>(owner));
  ::dlclose(self);

  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  // Both the program's handle and a null handle resolve to the running executable's path.
  for (WTNativeDLLRefType* handle : {owner, static_cast<WTNativeDLLRefType*>(nullptr)}) {
    WCStPath file;
    EXPECT_EQ(0, U::GetPathToOpenDLL(handle, file));
    EXPECT_TRUE(std::filesystem::equivalent(program, file.GetPathString().c_str()));
  }

  int on_stack = 0;
  // Address 0, a small number and a stack address belong to no module; each gives -2004 and resets
  // owner, preset to a non-null marker, to null.
  for (int64_t address : {int64_t(0), int64_t(16), AddressOf(&on_stack)}) {
    owner = reinterpret_cast<WTNativeDLLRefType*>(&on_stack);
    EXPECT_EQ(-2004, U::GetNativeDLLRefOfFunction(address, owner));
    EXPECT_EQ(nullptr, owner);
  }
}

TEST(SharedLibrary, LoadFailures) {
  const std::string dir = ko_test::ScratchDir();
  const std::string not_a_library = dir + "/plain.so";
  std::filesystem::copy_file("/etc/hostname", not_a_library);
  int spot = 0;
  // A non-null pointer that no load returns, so an untouched output can be told from one set to
  // null.
  WTNativeDLLRefType* const marker = reinterpret_cast<WTNativeDLLRefType*>(&spot);

  struct Case {
    std::string path;
    int32_t load, try_load;
  } cases[] = {
      {dir + "/missing.so", -1012, -1002},
      {not_a_library, -1, -1},
  };
  for (const Case& c : cases) {
    WTNativeDLLRefType* library = marker;
    EXPECT_EQ(c.load, U::LoadDLL(WCStPath(c.path.c_str()), library)) << c.path;
    // Only for the missing file is LoadDLL expected to leave the output as it was; TryLoadDLL
    // nulls it in both cases.
    if (c.load == -1012) {
      EXPECT_EQ(marker, library);  // untouched
    }
    library = marker;
    EXPECT_EQ(c.try_load, U::TryLoadDLL(WCStPath(c.path.c_str()), library)) << c.path;
    EXPECT_EQ(nullptr, library);
  }
  WTNativeDLLRefType* library = marker;
  // An empty path gives the same code as a missing file.
  EXPECT_EQ(-1012, U::LoadDLL(WCStPath(), library));

  // A path longer than its 1023-byte text is refused, never loaded cut.
  WCStPath too_long(dir.c_str());
  too_long.Append((std::string(600, 'x') + "/" + std::string(600, 'y') + ".so").c_str());
  ASSERT_EQ(-1024, too_long.GetError());  // refused whole by Append itself
  library = marker;
  EXPECT_EQ(-1024, U::TryLoadDLL(too_long, library));
  EXPECT_EQ(nullptr, library);
}

TEST(SharedLibrary, AFileWithoutExtensionLoadsUnderItsOwnName) {
  // The copy has no extension, and the test expects it to load under exactly that name.
  const std::string copy = ko_test::ScratchDir() + "/ferrule_copy";
  std::filesystem::copy_file(KO_FERRULE_SO, copy);
  WTNativeDLLRefType* library = nullptr;
  ASSERT_EQ(0, U::TryLoadDLL(WCStPath(copy.c_str()), library));
  EXPECT_NE(nullptr, U::GetSymbol(library, "QLR_ConvertSession"));
  // Gives back the reference TryLoadDLL took.
  U::ReduceDLLRetainCount(library);
}

}  // namespace
