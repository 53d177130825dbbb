// Preset numbers are written and read in the C locale even when the host has
// set a locale with a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "engine/presets/chain_preset_2_18.h"
#include "support/scratch.h"

namespace {

// Switches the process to a decimal-comma locale for one test, building one
// with localedef when the system has none.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (std::setlocale(LC_ALL, name) != nullptr) return;
    const std::string dir = ko_test::ScratchDir() + "/locales";
    std::filesystem::create_directories(dir);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", dir.c_str(), 1);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool active() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::string(text) == "1,5";
  }
};

TEST(PresetNumbers, CLocaleWhateverTheHostSet) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale available";

  std::string params;
  for (int i = 0; i < 530; ++i) params += (i == 428 ? "2.75" : "*") + std::string(" ");
  const std::string text =
      "<PresetChunkXMLTree version=\"2\"><Preset><PresetHeader/><PresetData Setup=\"SETUP_A\">"
      "<Parameters Type=\"States\">" + params + "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
  PresetConverter::CChainerPreset_2_18 loaded(13), saved(13);
  ASSERT_EQ(loaded.LoadFromXML(text), 0);
  EXPECT_DOUBLE_EQ(loaded.setup.parameters[0].value, 2.75);
  saved.CopyFrom(loaded);
  std::string out;
  ASSERT_EQ(saved.SaveToXML(out), 0);
  EXPECT_NE(out.find(" 2.750000 "), std::string::npos);
}

}  // namespace
