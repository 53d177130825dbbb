/*
 * Checks path references and path objects. The areas covered are creation, lexical normalisation,
 * the 1023-byte length limit, name parts, relative differences, containment, bundle layout, and
 * resolution of system folders through environment variables. Over-long results are expected to be
 * refused with -1024, never silently cut. Unset paths carry -1012 through later operations. The
 * system folder cases set HOME, XDG_DATA_HOME and ProgramData to scratch folders, so the expected
 * paths are fixed. python3's password-database lookup serves as an independent oracle when HOME is
 * unset.
 */
#include "utilities/fm/path.h"
#include "utilities/fm/files.h"
#include "utilities/fm/path_ref.h"

#include <gtest/gtest.h>

#include <string>

#include "env_guard.h"
#include "oracle.h"
#include "platform/port.h"
#include "support/scratch.h"

namespace {

namespace ko = koKorvoV13_3_0_349;
namespace FM = ko::FM;
using FM::WCStPath;

// This creates a reference, stores its code, and returns its text. The reference is disposed on
// every call, and a failed creation is expected to yield empty text.
std::string Made(const char* text, bool normalize, int32_t* code = nullptr) {
  ko::WTPathType* ref = nullptr;
  const int32_t err = FM::CreatePathRefFromString(text, ref, normalize);
  if (code) *code = err;
  ko::WCFixedString<1023> out;
  FM::GetPathAsString(ref, out);
  FM::DisposePathRef(ref);
  return out.c_str();
}

TEST(PathRefs, CreationAndLexicalNormalisation) {
  struct Case {
    const char* in;
    int32_t code;
    const char* out;
  };
  // Each case gives the same result with and without normalisation. '.' and '..' are resolved
  // either way, and '..' at the root stays "/". Relative text gives -1032 and empty text gives
  // -1031.
  const Case cases[] = {
      {"/a/./b/../c", 0, "/a/c"},   {"/a/b/", 0, "/a/b"},     {"//a//b", 0, "/a/b"},
      {"/..", 0, "/"},              {"/a/../..", 0, "/"},     {"a/b", -1032, ""},
      {"./a", -1032, ""},           {"", -1031, ""},
  };
  for (const Case& c : cases)
    for (bool normalize : {false, true}) {
      int32_t code = 99;
      EXPECT_EQ(c.out, Made(c.in, normalize, &code)) << c.in;
      EXPECT_EQ(c.code, code) << c.in;
    }
  int32_t code = 0;
  // Null text gives -4003.
  Made(nullptr, false, &code);
  EXPECT_EQ(-4003, code);

  // A text that would be cut to 1023 bytes names another file: refused.
  const std::string at_limit = "/" + std::string(1022, 'x');
  const std::string over = at_limit + "y";
  for (bool normalize : {false, true}) {
    EXPECT_EQ(at_limit, Made(at_limit.c_str(), normalize, &code));
    EXPECT_EQ(0, code);
    EXPECT_EQ("", Made(over.c_str(), normalize, &code));
    EXPECT_EQ(-1024, code);
  }
  ko::WCFixedString<1023> normal;
  EXPECT_EQ(-1024, FM::NormalizePathString(over.c_str(), normal));
  WCStPath too_long(over.c_str(), true);
  EXPECT_EQ(-1024, too_long.GetError());
  EXPECT_FALSE(too_long.IsValid());
  // IsValid does not clear the stored error.
  EXPECT_EQ(-1024, too_long.GetError());  // still after IsValid ran

  // Extending a path past the limit is refused the same way, never cut.
  const std::string base = at_limit.substr(0, 1000);
  struct Extension {
    std::string relative;
    int32_t code;
    std::string text;
  };
  const Extension extensions[] = {{std::string(22, 'z'), 0, base + "/" + std::string(22, 'z')},
                                  {std::string(23, 'z'), -1024, ""},
                                  {"z/../" + std::string(22, 'z'), 0, base + "/" + std::string(22, 'z')}};
  for (const Extension& e : extensions) {
    WCStPath appended(base.c_str(), false);
    appended.Append(e.relative.c_str());
    EXPECT_EQ(e.code, appended.GetError()) << e.relative;
    EXPECT_EQ(e.text, appended.GetPathString().c_str()) << e.relative;
    // The two-argument constructor must give the same code as Append.
    EXPECT_EQ(e.code, WCStPath(WCStPath(base.c_str(), false), e.relative.c_str()).GetError())
        << e.relative;
  }
}

TEST(PathRefs, NamesExtensionsAndDifferences) {
  WCStPath dotted("/a/b.", false), profile("/a/.profile", false), tar("/a/b.tar.gz", false);
  // A trailing dot gives an empty extension. A leading dot makes the whole rest of the name the
  // extension, leaving an empty base.
  EXPECT_STREQ("", dotted.GetExtension().c_str());
  EXPECT_STREQ("b", dotted.GetBase().c_str());
  EXPECT_STREQ("profile", profile.GetExtension().c_str());
  EXPECT_STREQ("", profile.GetBase().c_str());
  EXPECT_STREQ("gz", tar.GetExtension().c_str());
  EXPECT_STREQ("b.tar", tar.GetBase().c_str());
  EXPECT_STREQ("b.tar.gz", tar.GetLeaf().c_str());
  EXPECT_STREQ("/a", tar.GetParentDirectory().c_str());
  EXPECT_STREQ("", WCStPath("/a/b", false).GetExtension().c_str());
  EXPECT_STREQ("/a/b.tar.gz", tar.GetPosixPathString().c_str());

  EXPECT_TRUE(FM::IsSameExtension("BUNDLE", "bundle"));
  // The comparison ignores case. The expected true also shows that only the first 16 characters
  // are compared.
  EXPECT_TRUE(FM::IsSameExtension("bundle1234567890x", "bundle1234567890y"));
  EXPECT_FALSE(FM::IsSameExtension("bundle", nullptr));

  ko::WCFixedString<1023> t("\\\\?\\C:\\x");
  // The "\\?\" and "//?/" prefixes are stripped, including the slash that follows them. Text
  // without a prefix is left as it is.
  FM::UnNormalizePathString(t);
  EXPECT_STREQ("C:\\x", t.c_str());
  t = "//?/tmp/x";
  FM::UnNormalizePathString(t);
  EXPECT_STREQ("tmp/x", t.c_str());
  t = "/plain";
  FM::UnNormalizePathString(t);
  EXPECT_STREQ("/plain", t.c_str());

  struct Diff {
    const char* from;
    const char* to;
    const char* out;
  };
  // Each entry gives the relative text expected from "from" to "to": for example "../z/f" for a
  // sibling folder and "z" for a child.
  const Diff diffs[] = {{"/x/y", "/x/z/f", "../z/f"},
                        {"/x", "/x/z", "z"},
                        {"/x/y", "/x", "../x"},
                        {"/ab", "/abc/f", "c/f"}};
  for (const Diff& d : diffs)
    EXPECT_STREQ(d.out, WCStPath(d.from, false).GetRelativeDifference(WCStPath(d.to, false)).c_str())
        << d.from << " -> " << d.to;

  EXPECT_STREQ("eKorvoAppDataFolder", FM::WESystemFoldersName(ko::eKorvoAppDataFolder));
  // Values outside the enumerations are expected to map to the fallback "Unknown" names.
  EXPECT_STREQ("Unknown System Folder", FM::WESystemFoldersName(static_cast<ko::WESystemFolders>(99)));
  EXPECT_STREQ("eUserDomain", FM::WEFoldersDomainName(ko::eUserDomain));
  EXPECT_STREQ("Unknown Folder Domain", FM::WEFoldersDomainName(static_cast<ko::WEFoldersDomain>(7)));
}

TEST(PathObjects, StatesAndMembers) {
  // A default path, an empty text and a null text all give the unset state, -1012.
  for (const WCStPath& unset : {WCStPath(), WCStPath("", true), WCStPath(nullptr, true)}) {
    EXPECT_EQ(-1012, unset.GetError());
    EXPECT_STREQ("", unset.GetPathString().c_str());
    EXPECT_FALSE(unset.IsValid());
  }
  EXPECT_EQ(-1032, WCStPath("a/b", false).GetError());
  // Two unset paths are not equal.
  EXPECT_FALSE(WCStPath() == WCStPath());

  WCStPath unset;
  // Append on an unset path keeps -1012.
  unset.Append("x");
  EXPECT_EQ(-1012, unset.GetError());

  WCStPath file("/a/b.txt", true);
  // The suffix is added to the leaf name as it stands, so ".txt" stays in place.
  file.ExtendLeafName(".bak");
  EXPECT_STREQ("/a/b.txt.bak", file.GetPathString().c_str());
  // The sibling's name travels as a 255-byte relative text: refused, not cut.
  const std::string long_leaf = "/a/" + std::string(250, 'n');
  WCStPath sibling(long_leaf.c_str(), true);
  sibling.ExtendLeafName(".bak");
  EXPECT_EQ(-1024, sibling.GetError());
  // The refused extension leaves the path text as it was.
  EXPECT_EQ(long_leaf, sibling.GetPathString().c_str());
  // A level of 2 joins the last two components with '_'. A level of 0 gives empty text.
  EXPECT_STREQ("b_c.txt", WCStPath("/a/b/c.txt", true).GetStringFromPathToLevel(2).c_str());
  EXPECT_STREQ("", WCStPath("/a/b/c.txt", true).GetStringFromPathToLevel(0).c_str());

  WCStPath a("/one", true), b("/two", true);
  b = std::move(a);
  // Move assignment leaves the source unset.
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(-1012, a.GetError());
  EXPECT_STREQ("/one", b.GetPathString().c_str());
  // Equality compares the normalised paths, so "/x/../one" equals "/one".
  EXPECT_TRUE(b == WCStPath("/x/../one", true));

  WCStPath parent = WCStPath("/a/b/c", true).GetParent();
  EXPECT_STREQ("/a/b", parent.GetPathString().c_str());
  // The parent travels as a 255-byte text: a longer one is refused, not cut.
  const std::string deep = "/" + std::string(300, 'd') + "/leaf";
  // The parent text here is 301 bytes, which is over the limit.
  EXPECT_EQ(-1024, WCStPath(deep.c_str(), true).GetParent().GetError());
}

TEST(PathObjects, ContainmentAndBundles) {
  const WCStPath outer("/a/b", false);
  // Containment works by whole components: a path contains itself, but "/a/bc" is not inside
  // "/a/b", and an unset path is never contained.
  EXPECT_TRUE(outer.IsPathContained(WCStPath("/a/b/c", false)));
  EXPECT_TRUE(outer.IsPathContained(WCStPath("/a/b", false)));
  EXPECT_FALSE(outer.IsPathContained(WCStPath("/a/bc", false)));
  EXPECT_FALSE(outer.IsPathContained(WCStPath("/a", false)));
  EXPECT_FALSE(outer.IsPathContained(WCStPath()));

  const std::string dir = ko_test::ScratchDir();
  const std::string bundle = dir + "/Tool.bundle";
  // The main executable is expected at Contents/Win64/<bundle name>.so. The code is -2007 while
  // the folder exists but the file does not.
  ASSERT_EQ(0, FM::CreateFolder(WCStPath((bundle + "/Contents/Win64").c_str(), false)));
  WCStPath exe;
  EXPECT_EQ(-2007, FM::GetPathToBundleMainExecutable(WCStPath(bundle.c_str(), false), exe));
  ko_test::WriteBytes(bundle + "/Contents/Win64/Tool.so", "");
  ASSERT_EQ(0, FM::GetPathToBundleMainExecutable(WCStPath(bundle.c_str(), false), exe));
  EXPECT_EQ(bundle + "/Contents/Win64/Tool.so", exe.GetPathString().c_str());
  WCStPath back;
  EXPECT_EQ(0, FM::GetPathToBundleGivenMainExecutable(exe, back));
  EXPECT_EQ(bundle, back.GetPathString().c_str());
  // A folder without the ".bundle" layout, or an executable not placed inside one, gives -2008.
  EXPECT_EQ(-2008, FM::GetPathToBundleMainExecutable(WCStPath(dir.c_str(), false), exe));
  EXPECT_EQ(-2008, FM::GetPathToBundleGivenMainExecutable(WCStPath("/x/y/z/w", false), back));
  WCStPath resources;
  EXPECT_EQ(0, FM::GetPathToBundleResourcesFolder(WCStPath(bundle.c_str(), false), resources));
  EXPECT_EQ(bundle + "/Contents/Resources", resources.GetPathString().c_str());
}

TEST(SystemFolders, ResolveThroughTheEnvironment) {
  const std::string dir = ko_test::ScratchDir();
  // Pointing these three variables at scratch subfolders makes every resolved path predictable.
  ko_test::EnvGuard program_data("ProgramData", dir + "/machine");
  ko_test::EnvGuard data_home("XDG_DATA_HOME", dir + "/user");
  ko_test::EnvGuard home("HOME", dir + "/home");

  // Local-domain app data resolves to ProgramData plus "Korvo Labs".
  WCStPath converters(ko::eLocalDomain, ko::eKorvoAppDataFolder);
  ASSERT_EQ(0, converters.GetError());
  converters.Append("Session Converters");
  EXPECT_EQ(dir + "/machine/Korvo Labs/Session Converters",
            converters.GetNativePathString().c_str());

  struct Case {
    ko::WEFoldersDomain domain;
    int folder;
    int32_t code;
    std::string path;
  };
  // Unsupported domain and folder pairs give -1016 with empty text. The user root is HOME and the
  // local root is "/". User caches sit under XDG_DATA_HOME.
  const Case cases[] = {
      {ko::eSystemDomain, ko::eKorvoAppDataFolder, -1016, ""},
      {ko::eUserDomain, ko::eTrashFolder, -1016, ""},
      {ko::eUserDomain, 25, -1016, ""},
      {ko::eUserDomain, ko::eRootFolder, 0, dir + "/home"},
      {ko::eLocalDomain, ko::eRootFolder, 0, "/"},
      {ko::eUserDomain, ko::eKorvoCacheFolder, 0, dir + "/user/Korvo Labs/Caches"},
      {ko::eLocalDomain, ko::eKorvoSharedUserDataFolder, 0, dir + "/machine/Korvo Labs"},
      {ko::eUserDomain, ko::eDesktopFolder, 0, dir + "/home/Desktop"},
      {ko::eUserLocalDomain, ko::eDesktopFolder, -1016, ""},
  };
  for (const Case& c : cases) {
    WCStPath p(c.domain, static_cast<ko::WESystemFolders>(c.folder));
    EXPECT_EQ(c.code, p.GetError()) << c.folder;
    EXPECT_EQ(c.path, p.GetPathString().c_str()) << c.folder;
  }

  // The cache path places the absolute path under the user cache folder.
  FM::WCStCachePath cached(WCStPath("/dir/file", true));
  EXPECT_EQ(0, cached.GetError());
  EXPECT_EQ(dir + "/user/Korvo Labs/Caches/dir/file", cached.GetPathString().c_str());
}

TEST(SystemFolders, WithoutHomeTheUsersEntryInThePasswordDatabaseDecides) {
  int status = -1;
  // python3's password lookup gives the expected home folder independently of the code under test.
  std::string entry = ko_test::RunCommand(
      "python3 -c \"import os, pwd; print(pwd.getpwuid(os.getuid()).pw_dir)\" 2>/dev/null",
      &status);
  if (!entry.empty() && entry.back() == '\n') entry.pop_back();
  // When python3 fails or no entry exists, the expected home folder is empty.
  if (status != 0) entry.clear();  // no entry: no home folder at all
  ko_test::EnvGuard home("HOME", nullptr);
  ko_test::EnvGuard data_home("XDG_DATA_HOME", nullptr);

  // Never the file-system root's ".local/share".
  EXPECT_EQ(entry.empty() ? "" : entry + "/.local/share", ko_port::UserDataFolder());
  // With no entry, the user root falls back to "/".
  WCStPath profile(ko::eUserDomain, ko::eRootFolder);
  if (entry.empty())
    EXPECT_EQ("/", std::string(profile.GetPathString().c_str()));  // the table's root instead
  else
    EXPECT_EQ(entry, profile.GetPathString().c_str());
}

}  // namespace
