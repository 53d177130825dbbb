/*
 * Builds the four preset texts that the added monitors store: one channel preset with two
 * different setups, and three plug-in presets that share one layout. Each text is built once, on
 * the first call, into a function-local static and returned by reference. Every call therefore
 * yields the same bytes and so the same content hash. FoldedXml puts an indent before each line
 * and a space instead of a line break after it, so each document comes out as a single line.
 */
#include "engine/steps/step_3_8/monitor_presets.h"

#include <string>
#include <vector>

namespace Converter_3_8 {
namespace {

// The channel preset holds this many parameter tokens. The highest span position, 658, lies inside
// the range.
constexpr int kChannelTokens = 667;

// Writes the lines of a document indented `step` spaces per level, each line
// break folded into one space, with one space after the last line.
class FoldedXml {
 public:
  explicit FoldedXml(int step) : step_(step) {}
  // The indent is level times step spaces. Example: level 3 with step 3 gives 9 spaces.
  void Line(int level, const std::string& text) {
    out_.append(static_cast<size_t>(level * step_), ' ');
    out_ += text;
    out_ += ' ';
  }
  const std::string& Text() const { return out_; }

 private:
  int step_;
  std::string out_;
};

// Channel preset parameters: positions that differ between the two setups.
struct Span {
  // Both ends are inclusive, so {344, 359} covers 16 positions.
  int first, last;
  const char* setup_a;
};
// Setup A gets the listed token at these positions, and setup B gets "0" at the same positions.
constexpr Span kSetupASpans[] = {
    {344, 359, "3"},
    {376, 376, "2"},
    {595, 602, "-144"},
    {645, 645, "1.1999999999999999556"},
    {646, 646, "-1.5"},
    {651, 658, "3"},
};

// Every position outside the spans stays "*". Example: position 376 becomes "2" for setup A and
// "0" for setup B. Each token is followed by a space, including the last.
std::string ChannelParameters(bool setup_a) {
  std::vector<const char*> tokens(kChannelTokens, "*");
  for (const Span& span : kSetupASpans)
    for (int i = span.first; i <= span.last; ++i) tokens[i] = setup_a ? span.setup_a : "0";
  std::string text;
  for (const char* token : tokens) {
    text += token;
    text += ' ';
  }
  return text;
}

// Uses an indent step of 3 and starts with an XML declaration. Only setup A carries
// PluginSpecificXMLData.
std::string BuildChannelPreset() {
  FoldedXml xml(3);
  xml.Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  xml.Line(0, "<PresetChunkXMLTree version=\"2\">");
  xml.Line(1, "<Preset Name=\"\" GenericType=\"MCAT\">");
  xml.Line(2, "<PresetHeader>");
  xml.Line(3, "<PluginName>Mixer</PluginName>");
  xml.Line(3, "<PluginSubComp>MCAU</PluginSubComp>");
  xml.Line(3, "<PluginVersion>11.0.52.30</PluginVersion>");
  xml.Line(3, "<ActiveSetup>SETUP_A</ActiveSetup>");
  xml.Line(3, "<ReadOnly>true</ReadOnly>");
  xml.Line(2, "</PresetHeader>");
  xml.Line(2, "<PresetData Setup=\"SETUP_A\">");
  xml.Line(3, "<Parameters Type=\"RealWorld\">" + ChannelParameters(true) + "</Parameters>");
  xml.Line(3, "<PluginSpecificXMLData>");
  xml.Line(4, "<selected_slot index=\"-1\" />");
  xml.Line(3, "</PluginSpecificXMLData>");
  xml.Line(2, "</PresetData>");
  xml.Line(2, "<PresetData Setup=\"SETUP_B\">");
  xml.Line(3, "<Parameters Type=\"RealWorld\">" + ChannelParameters(false) + "</Parameters>");
  xml.Line(2, "</PresetData>");
  xml.Line(1, "</Preset>");
  xml.Line(0, "</PresetChunkXMLTree>");
  return xml.Text();
}

// Uses an indent step of 4 and has no XML declaration. Both setups carry the same parameter text.
std::string BuildPluginPreset(const char* generic_type, const char* plugin_name,
                              const char* sub_comp, const char* parameters) {
  const std::string params =
      std::string("<Parameters Type=\"RealWorld\">") + parameters + "</Parameters>";
  FoldedXml xml(4);
  xml.Line(0, "<PresetChunkXMLTree version=\"2\">");
  xml.Line(1, std::string("<Preset Name=\"\" GenericType=\"") + generic_type + "\">");
  xml.Line(2, "<PresetHeader>");
  xml.Line(3, std::string("<PluginName>") + plugin_name + "</PluginName>");
  xml.Line(3, std::string("<PluginSubComp>") + sub_comp + "</PluginSubComp>");
  xml.Line(3, "<PluginVersion>11.0.0.213</PluginVersion>");
  xml.Line(3, "<ActiveSetup>SETUP_A</ActiveSetup>");
  xml.Line(3, "<ReadOnly>true</ReadOnly>");
  xml.Line(2, "</PresetHeader>");
  xml.Line(2, "<PresetData Setup=\"SETUP_A\">");
  xml.Line(3, params);
  xml.Line(2, "</PresetData>");
  xml.Line(2, "<PresetData Setup=\"SETUP_B\">");
  xml.Line(3, params);
  xml.Line(2, "</PresetData>");
  xml.Line(1, "</Preset>");
  xml.Line(0, "</PresetChunkXMLTree>");
  return xml.Text();
}

// Each parameter text ends with a space, like the text ChannelParameters builds.
constexpr const char* kFilterParameters =
    "* * * * 39.899999999999998579 0 60 1 0 16000 1 16 0 60 1 0 16000 1 16 1 ";
constexpr const char* kDynamicsParameters =
    "* * * * * * * * * * * * * -100 -100 16 16 16 -48 1 0.10000000000000000555 10 0 60 0 15000 "
    "0 0 -144 0 0 4 5 -144 1 100 0 0 1 1 25 100 0 0 6 6 1000 2000 1 0.10000000000000000555 10 0 "
    "60 0 15000 0 100 0 3 1 0 5 250 7 0.020000000000000000416 220 0 0 0 0 0 5 0 0 5 250 "
    "0.10000000000000000555 0.020000000000000000416 100 0 0 -48 -6 5 30 0.5 "
    "0.020000000000000000416 100 4490 0.70699999999999996181 0 0 0 0 0 1 0 -48 0 0 0 0 100 1 * "
    "-20 5 20 -3 0 0 * -33 0 0 ";
constexpr const char* kEqualiserParameters =
    "1 0 0 92 0.80000000000000004441 1 0 0 351 0.80000000000000004441 1 0 0 2890 "
    "0.80000000000000004441 1 0 0 10992 0.80000000000000004441 1 0 0 2890 "
    "0.80000000000000004441 1 1 0 10992 0.80000000000000004441 1 0 0 92 "
    "0.80000000000000004441 1 0 0 351 0.80000000000000004441 1 0 0 2890 "
    "0.80000000000000004441 1 0 0 10992 0.80000000000000004441 1 0 0 2890 "
    "0.80000000000000004441 1 1 0 10992 0.80000000000000004441 0 0 * * * * * * 0 * 0 "
    "39.899999999999998579 1 0 ";

}  // namespace

// The static is initialised once, even with concurrent first calls, and the reference stays valid
// for the rest of the program.
const std::string& MonitorChannelPreset() {
  static const std::string text = BuildChannelPreset();
  return text;
}
const std::string& MonitorFilterPreset() {
  static const std::string text = BuildPluginPreset("CFLT", "BRI-F2", "XKPA", kFilterParameters);
  return text;
}
const std::string& MonitorDynamicsPreset() {
  static const std::string text =
      BuildPluginPreset("CDYN", "BRI D-5", "XKPB", kDynamicsParameters);
  return text;
}
const std::string& MonitorEqualiserPreset() {
  static const std::string text =
      BuildPluginPreset("CHEQ", "BRI-Q4", "XKPC", kEqualiserParameters);
  return text;
}

}  // namespace Converter_3_8
