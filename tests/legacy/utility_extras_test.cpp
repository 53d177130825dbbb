// The legacy library's own utility extras: mapped files, a value kept in a
// file, the keyboard launcher and file type info; and that the built
// library exports them in its utility namespace.
#include <gtest/gtest.h>

#include <boost/interprocess/exceptions.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "legacy/utility_extras/file_mem_objects.h"
#include "legacy/utility_extras/file_type_info.h"
#include "legacy/utility_extras/file_with_default_value.h"
#include "legacy/utility_extras/keyboard_viewer.h"
#include "platform/port.h"
#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using KO_UTIL_NS::FM::WCStFileWithDefaultValue;
using KO_UTIL_NS::FM::WCStPath;
using KO_UTIL_NS::Utils::WCStFileReadMemObj;
using KO_UTIL_NS::Utils::WCStFileWriteMemObj;

// Opening the stream truncates any existing file, and because the stream is a temporary it is
// closed, and its bytes flushed, by the end of the statement, before the caller reads the file
// back. A file that cannot be opened is skipped silently.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(LegacyUtilityExtras, ReadMappingSeesTheFileAndRefusesWhatCannotBeMapped) {
  const std::string dir = ko_test::ScratchDir();
  // The literal is split so that the NUL is followed by a new literal; written as one, "\056"
  // would be read as a single octal escape. The explicit length of 10 keeps the bytes after the
  // embedded NUL.
  WriteFile(dir + "/ten", std::string("0123\0" "56789", 10));
  {
    WCStFileReadMemObj block(WCStPath((dir + "/ten").c_str()));
    ASSERT_EQ(block.GetPtrSize(), 10u);
    // Both sides are built with length 10, because a std::string made from a plain const char*
    // would stop at the NUL at index 4 and compare only "0123".
    EXPECT_EQ(std::string(static_cast<const char*>(block.GetPtr()), 10),
              std::string("0123\0" "56789", 10));
  }
  // An empty file throws, just as a missing one does, rather than giving a block of size zero.
  WriteFile(dir + "/empty", "");
  EXPECT_THROW(WCStFileReadMemObj(WCStPath((dir + "/empty").c_str())),
               boost::interprocess::interprocess_exception);
  EXPECT_THROW(WCStFileReadMemObj(WCStPath((dir + "/missing").c_str())),
               boost::interprocess::interprocess_exception);
}

TEST(LegacyUtilityExtras, WriteMappingCreatesOrEmptiesTheFileAtItsSize) {
  const std::string dir = ko_test::ScratchDir();
  // The test never makes the "sub" folder, so the write mapping must create it before creating the
  // file.
  const std::string fresh = dir + "/sub/fresh";
  {
    WCStFileWriteMemObj block(WCStPath(fresh.c_str()), 4096);
    ASSERT_EQ(block.GetPtrSize(), 4096u);
    std::memcpy(block.GetPtr(), "hello", 5);
  }
  const std::string bytes = ko_test::ReadFileBytes(fresh);
  ASSERT_EQ(bytes.size(), 4096u);
  // Reading six bytes checks that the byte after "hello" is a zero. The rest of the 4096 bytes was
  // never written by the test.
  EXPECT_EQ(bytes.substr(0, 6), std::string("hello\0", 6));

  const std::string large = dir + "/large";
  // A 10000-byte file opened for writing at 4096 is cut to 4096 bytes, and its old 'x' bytes come
  // back as zeros.
  WriteFile(large, std::string(10000, 'x'));
  { WCStFileWriteMemObj block(WCStPath(large.c_str()), 4096); }
  EXPECT_EQ(ko_test::ReadFileBytes(large), std::string(4096, '\0'));
}

TEST(LegacyUtilityExtras, ValueFileKeepsDefaultAndWritesOnlyChanges) {
  const std::string dir = ko_test::ScratchDir();
  const std::string missing = dir + "/value";
  { WCStFileWithDefaultValue value(WCStPath(missing.c_str()), "default");
    EXPECT_EQ(value.GetValue(), "default"); }
  // Only reading the default leaves no file behind.
  EXPECT_FALSE(fs::exists(missing));
  { WCStFileWithDefaultValue value(WCStPath(missing.c_str()), "default");
    value.SetValue("changed"); }
  // The file holds exactly the set value, with no newline added.
  EXPECT_EQ(ko_test::ReadFileBytes(missing), "changed");

  const std::string existing = dir + "/abc";
  WriteFile(existing, "abc\n");
  // The write time is pinned to a fixed old value so that any rewrite of the file would change it.
  const auto old_time = fs::file_time_type(std::chrono::seconds(1000));
  fs::last_write_time(existing, old_time);
  {
    WCStFileWithDefaultValue value(WCStPath(existing.c_str()), "default");
    EXPECT_EQ(value.GetValue(), "abc\n");
    value.SetValue("other");
    // Setting "abc\n" brings the value back to the file's content, so the object is gone without
    // the file being written, as the unchanged time below shows.
    value.SetValue("abc\n");
  }
  EXPECT_EQ(fs::last_write_time(existing), old_time);
  EXPECT_EQ(ko_test::ReadFileBytes(existing), "abc\n");
}

// This build's tree builder reads its file through the read mapping: a
// file parses as its bytes would, one that cannot be mapped throws.
TEST(LegacyUtilityExtras, TreeBuilderReadsItsFileThroughTheMapping) {
  namespace XML = KO_UTIL_NS::XML;
  const std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/tree.xml", "<Root><Child ID=\"7\"/></Root>");
  XML::CXMLElement root;
  XML::CXMLTreeBuilder builder(root);
  EXPECT_EQ(builder.BuildFromFile(WCStPath((dir + "/tree.xml").c_str())), 0);
  ASSERT_EQ(root.m_SubElements.size(), 1u);
  int id = 0;
  // GetAttrib parses the ID text into the int and reports whether the attribute was found.
  EXPECT_TRUE(root.m_SubElements.front()->GetAttrib("ID", id));
  EXPECT_EQ(id, 7);

  WriteFile(dir + "/short.xml", "<a>");
  XML::CXMLElement other;
  XML::CXMLTreeBuilder short_builder(other);
  // A cut-off document is reported through the return value, not by an exception.
  EXPECT_EQ(short_builder.BuildFromFile(WCStPath((dir + "/short.xml").c_str())), -4003);
  // A path extended past its 1023-byte text is refused, never mapped cut
  // (the cut text would name another file).
  WCStPath too_long(dir.c_str());
  // The appended text alone is 600 + 1 + 600 + 4 = 1205 bytes, already past 1023 before the
  // folder's path is counted.
  too_long.Append((std::string(600, 'x') + "/" + std::string(600, 'y') + ".xml").c_str());
  XML::CXMLElement refused;
  XML::CXMLTreeBuilder refused_builder(refused);
  EXPECT_EQ(refused_builder.BuildFromFile(too_long), -1024);
  EXPECT_THROW(WCStFileReadMemObj{too_long}, boost::interprocess::interprocess_exception);
  WriteFile(dir + "/empty.xml", "");
  // Unlike the short document, empty and missing files make the builder throw the mapping's
  // exception instead of returning a code.
  for (const char* name : {"/empty.xml", "/missing.xml"}) {
    XML::CXMLElement none;
    XML::CXMLTreeBuilder none_builder(none);
    EXPECT_THROW(none_builder.BuildFromFile(WCStPath((dir + name).c_str())),
                 boost::interprocess::interprocess_exception)
        << name;
  }
}

TEST(LegacyUtilityExtras, KeyboardViewerAndFileTypeInfo) {
  const std::string dir = ko_test::ScratchDir();
  EXPECT_EQ(KO_UTIL_NS::Utils::RunKeyboardViewer(), -1002);
  KO_UTIL_NS::WCFileType type;
  // The call returns 0 whether or not the file exists.
  EXPECT_EQ(KO_UTIL_NS::FM::SetFileTypeInfo(WCStPath((dir + "/none").c_str()), type), 0);
  WriteFile(dir + "/some", "x");
  EXPECT_EQ(KO_UTIL_NS::FM::SetFileTypeInfo(WCStPath((dir + "/some").c_str()), type), 0);
}

TEST(LegacyUtilityExtras, BuiltLibraryExportsThemInItsOwnNamespace) {
  // The library is loaded at run time so the check covers what the built file exports, not only
  // what the test links against.
  void* library = ko_port::LoadLibrary(KO_GIMBAL_SO);
  ASSERT_NE(library, nullptr);
  // Each entry is a mangled symbol name. A lookup finds nothing if the library does not export
  // that symbol.
  for (const char* name : {"_ZN11koKorvoV9_95Utils17RunKeyboardViewerEv",
                           "_ZN11koKorvoV9_95Utils18WCStFileReadMemObjD1Ev",
                           "_ZN11koKorvoV9_95Utils19WCStFileWriteMemObjD1Ev",
                           "_ZN11koKorvoV9_92FM24WCStFileWithDefaultValueD1Ev",
                           "_ZNK11koKorvoV9_92FM24WCStFileWithDefaultValue8GetValueB5cxx11Ev"})
    EXPECT_NE(ko_port::FindSymbol(library, name), nullptr) << name;
  // The exported symbol is called as a no-argument function, and it must return the same result as
  // the direct call above.
  auto run = reinterpret_cast<int32_t (*)()>(
      ko_port::FindSymbol(library, "_ZN11koKorvoV9_95Utils17RunKeyboardViewerEv"));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run(), -1002);
  ko_port::FreeLibrary(library);
}

}  // namespace
