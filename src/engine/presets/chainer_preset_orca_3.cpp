/*
 * Holds a whole chain-preset element tree and writes it back unchanged, except in the 3.4 form.
 * CopyFrom copies another object's tree and then calls the virtual ConvertParameters, so the
 * copying object's form decides the change. The base and 3.3 forms change nothing; the 3.4 form
 * rewrites the tokens of SETUP_A Parameters.
 */
#include "engine/presets/chainer_preset_orca_3.h"

#include <cstring>

#include "engine/presets/preset_document.h"

namespace PresetConverter {
namespace {

using KO_UTIL_NS::XML::CXMLElement;

constexpr int kFirstForcedToken = 345;
constexpr int kLastForcedToken = 352;

// The original separators are dropped: the output is re-spaced with one space per token and a line
// feed after tokens 10, 19, 28 and so on.
bool IsTokenSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ';'; }

std::string RewriteParametersText(const std::string& text) {
  std::string out;
  std::string token;
  int number = 0;
  auto flush = [&] {
    if (token.empty()) return;
    ++number;
    // Tokens are counted from 1, so the 345th to 352nd become "3" whatever they held; a text with
    // fewer than 345 tokens has nothing forced.
    out += (number >= kFirstForcedToken && number <= kLastForcedToken) ? std::string("3") : token;
    out += ' ';
    if (number >= 10 && (number - 10) % 9 == 0) out += '\n';
    token.clear();
  };
  for (char c : text) {
    if (IsTokenSeparator(c)) flush();
    else token += c;
  }
  flush();
  return out;
}

bool IsEmptyTree(const CXMLElement& e) { return e.m_Name.empty() && e.m_Text.empty() && e.m_SubElements.empty(); }

}  // namespace

WCChainerPresetOrca_3::WCChainerPresetOrca_3(int32_t preset_type) : preset_type_(preset_type) {}

WCChainerPresetOrca_3::~WCChainerPresetOrca_3() = default;

int WCChainerPresetOrca_3::LoadFromXML(const std::string& text) {
  // The tree is cleared first, so both an empty text and a rejected text leave an empty tree.
  tree_.Clear();
  if (text.empty()) return 0;
  PresetDocument document;
  if (!document.Parse(text) || std::strcmp(document.root.m_Name.c_str(), "PresetChunkXMLTree") != 0 ||
      !AttribIs(document.root, "version", "2"))
    return -1;
  tree_ = document.root;
  return 0;
}

int WCChainerPresetOrca_3::SaveToXML(std::string& text) {
  text.clear();
  // text is cleared on both paths, so an empty tree yields an empty string; otherwise the writer's
  // result is returned.
  return IsEmptyTree(tree_) ? 0 : WritePresetTree(tree_, text);
}

int WCChainerPresetOrca_3::CopyFrom(const WCChainerPresetOrca_3& other) {
  tree_ = other.tree_;
  ConvertParameters();
  return 0;
}

int WCChainerPresetOrca_3::ConvertParameters() { return 0; }

int WCChainerPresetOrca_3_4::ConvertParameters() {
  for (CXMLElement* preset : tree_.m_SubElements) {
    if (std::strcmp(preset->m_Name.c_str(), "Preset") != 0) continue;
    for (CXMLElement* data : preset->m_SubElements) {
      // Only SETUP_A blocks under Preset children of the root are rewritten, and every Parameters
      // child of such a block is rewritten, not just the first.
      if (std::strcmp(data->m_Name.c_str(), "PresetData") != 0 || !AttribIs(*data, "Setup", "SETUP_A")) continue;
      for (CXMLElement* parameters : data->m_SubElements) {
        if (std::strcmp(parameters->m_Name.c_str(), "Parameters") != 0) continue;
        parameters->m_Text = RewriteParametersText(parameters->m_Text);
      }
    }
  }
  return 0;
}

}  // namespace PresetConverter
