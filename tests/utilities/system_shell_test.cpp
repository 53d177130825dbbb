/*
 * Tests the shell helpers that pass a URL or a file's folder to xdg-open, and the services that
 * give fixed neutral answers on Linux. Each opener test builds a FakeOpener, calls a helper, and
 * reads back the logged arguments. Exit statuses are chosen through KO_OPENER_STATUS and mapped to
 * the helpers' return codes. The guards restore PATH and the other variables when the opener goes
 * out of scope.
 */
#include "utilities/system/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "env_guard.h"
#include "oracle.h"
#include "support/scratch.h"
#include "utilities/fm/path.h"
#include "utilities/system/screens.h"
#include "utilities/system/version_string.h"

namespace {

namespace U = koKorvoV13_3_0_349::Utils;
using koKorvoV13_3_0_349::WCFixedString;
using koKorvoV13_3_0_349::WURect;
using koKorvoV13_3_0_349::FM::WCStPath;

// A stand-in desktop opener on PATH that records its arguments, one per
// line, and exits with $KO_OPENER_STATUS.
class FakeOpener {
 public:
  // Members are initialised in declaration order, so dir_ and log_ exist before the guards that
  // use them; the script is then made executable so it can be found on PATH.
  FakeOpener()
      : dir_(ko_test::ScratchDir()),
        log_(dir_ + "/opened.txt"),
        path_("PATH", dir_),
        log_env_("KO_OPENER_LOG", log_) {
    const std::string script = dir_ + "/xdg-open";
    ko_test::WriteBytes(script,
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KO_OPENER_LOG\"\n"
                        "exit \"${KO_OPENER_STATUS:-0}\"\n");
    ::chmod(script.c_str(), 0755);
  }
  std::string Opened() const { return ko_test::ReadFileBytes(log_); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, log_;
  ko_test::EnvGuard path_, log_env_;
};

TEST(Shell, OpenURLPassesTheTextAsOneArgument) {
  FakeOpener opener;
  // Spaces, ';', '&' and '$(...)' would act in a shell; the test expects them to reach the opener
  // as one unchanged argument and no injected file to appear.
  const char* url = "https://example.test/a b?x=1;touch injected&y=$(id)";
  EXPECT_EQ(0, U::OpenURL(url));
  EXPECT_EQ(std::string(url) + "\n", opener.Opened());
  EXPECT_FALSE(std::ifstream(opener.dir() + "/injected").good());

  struct Case {
    const char* status;
    int32_t code;
  } failures[] = {{"1", -1}, {"2", -1002}, {"4", -1}};
  for (const Case& c : failures) {
    ko_test::EnvGuard status("KO_OPENER_STATUS", c.status);
    EXPECT_EQ(c.code, U::OpenURL("https://example.test/")) << c.status;
  }
}

TEST(Shell, OpenURLWithoutAnOpener) {
  // PATH names only an empty scratch directory, so no opener can be found.
  ko_test::EnvGuard path("PATH", ko_test::ScratchDir());
  EXPECT_EQ(-1002, U::OpenURL("https://example.test/"));
}

TEST(Shell, OpenFolderOpensTheFilesFolder) {
  FakeOpener opener;
  const std::string file = opener.dir() + "/session.file";
  ko_test::WriteBytes(file, "x");
  // Given a file, the opener is expected to receive its containing folder.
  EXPECT_EQ(0, U::OpenFolderAndSelectFile(WCStPath(file.c_str())));
  EXPECT_EQ(opener.dir() + "\n", opener.Opened());
  // A folder name longer than a 255-byte text still opens whole.
  const std::string deep = opener.dir() + "/" + std::string(300, 'd');
  EXPECT_EQ(0, U::OpenFolderAndSelectFile(WCStPath((deep + "/f").c_str())));
  EXPECT_EQ(deep + "\n", opener.Opened());
  // A path that cannot travel whole is refused, not cut.
  WCStPath too_long(opener.dir().c_str());
  too_long.Append((std::string(600, 'x') + "/" + std::string(600, 'y')).c_str());
  ASSERT_EQ(-1024, too_long.GetError());  // refused whole by Append itself
  EXPECT_EQ(-1024, U::OpenFolderAndSelectFile(too_long));
  // Here status 2 gives -1, unlike OpenURL, which returns -1002 for it.
  ko_test::EnvGuard status("KO_OPENER_STATUS", "2");
  EXPECT_EQ(-1, U::OpenFolderAndSelectFile(WCStPath(file.c_str())));
}

TEST(Shell, ServicesWithoutALinuxCounterpartGiveNeutralResults) {
  // Null, empty and real text all report success.
  EXPECT_EQ(0, U::CopyStringToClipboard(nullptr));
  EXPECT_EQ(0, U::CopyStringToClipboard(""));
  EXPECT_EQ(0, U::CopyStringToClipboard("text"));
  U::DefaultSystemBeep();

  WURect<short> screen;
  // Preset sides show the call overwrites the rectangle; all four are expected zero, checked
  // through their sum.
  screen.Set(1, 2, 3, 4);
  U::GetScreenRectInPixels(screen);
  EXPECT_EQ(0, screen.top + screen.left + screen.bottom + screen.right);
  std::vector<WURect<short>> screens(2);
  U::GetAllScreensRectsInPixels(screens);
  EXPECT_EQ(2u, screens.size());  // appended to, never cleared
  const auto keyboard = U::GetKeyboardViewerBaseSize();
  EXPECT_EQ(700, keyboard.x);
  EXPECT_EQ(300, keyboard.y);

  WCFixedString<255> version("kept");
  for (bool file_version_only : {true, false}) {
    // A shell binary gives -4003 and keeps the preset text, whether or not only the file version
    // is asked for.
    EXPECT_EQ(-4003, U::GetVersionString(WCStPath("/bin/sh"), version, file_version_only));
    EXPECT_STREQ("kept", version.c_str());
  }
}

}  // namespace
