/*
 * Splits every Parameters text outside SETUP_B into tokens and separators, asks the callback about
 * each token, and writes the document back only if some token was replaced.
 * RewriteChainPresetParameters checks the root and finds the Preset. RewritePresetDataParameters
 * picks the first Parameters child of each PresetData, and RewriteParameterTokens scans it. The
 * shared `changed` flag tells the top level whether to write.
 */
#include "engine/presets/chain_preset_rewrite.h"

#include <cstring>

#include "engine/presets/preset_document.h"

using KO_UTIL_NS::XML::CXMLElement;

namespace {

bool IsSeparator(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';'; }

// Anything that is neither a token character nor a separator makes the whole text invalid.
bool IsTokenCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '+' || c == ',' || c == '-' || c == '.' || c == 'R';
}

}  // namespace

bool RewriteParameterTokens(CXMLElement& parameters, ParameterTokenCallback callback, void* context,
                            bool& changed) {
  std::string output;
  std::string token;
  int32_t index = 0;
  bool replaced = false;
  // Empty tokens (two separators in a row) are not counted. For example, "1.0 * ;2" gives token 0
  // "1.0", token 1 "*" and token 2 "2", with " ", " " and ";" kept in place.
  auto end_token = [&] {
    if (token.empty()) return;
    std::string replacement;
    if (callback(index, token, context, replacement)) {
      output += replacement;
      replaced = true;
    } else {
      output += token;
    }
    ++index;
    token.clear();
  };
  for (char ch : parameters.m_Text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsTokenCharacter(c)) {
      token += ch;
    } else if (IsSeparator(c)) {
      end_token();
      output += ch;
    } else {
      // This returns before m_Text is assigned, so an invalid text keeps its content even if
      // earlier tokens were already replaced in output.
      return false;
    }
  }
  end_token();
  // With no replacement the element stays exactly as it was, and changed is never reset to false
  // here.
  if (replaced) {
    parameters.m_Text = output;
    changed = true;
  }
  return true;
}

bool RewritePresetDataParameters(CXMLElement& preset, ParameterTokenCallback callback, void* context,
                                 bool& changed) {
  for (CXMLElement* data : preset.m_SubElements) {
    if (std::strcmp(data->m_Name.c_str(), "PresetData") != 0) continue;
    // A PresetData with no Setup attribute, or any value but SETUP_B, is rewritten; only its first
    // Parameters child is scanned.
    if (PresetConverter::AttribIs(*data, "Setup", "SETUP_B")) continue;
    CXMLElement* parameters = nullptr;
    for (CXMLElement* child : data->m_SubElements) {
      if (std::strcmp(child->m_Name.c_str(), "Parameters") == 0) {
        parameters = child;
        break;
      }
    }
    if (parameters == nullptr) return false;
    if (!RewriteParameterTokens(*parameters, callback, context, changed)) return false;
  }
  return true;
}

bool RewriteChainPresetParameters(std::string& preset_text, ParameterTokenCallback callback, void* context,
                                  const std::string& preset_name) {
  if (callback == nullptr || preset_text.empty()) return false;
  PresetConverter::PresetDocument document;
  if (!document.Parse(preset_text) || std::strcmp(document.root.m_Name.c_str(), "PresetChunkXMLTree") != 0 ||
      !PresetConverter::AttribIs(document.root, "version", "2"))
    return false;
  CXMLElement* preset = nullptr;
  for (CXMLElement* child : document.root.m_SubElements) {
    if (std::strcmp(child->m_Name.c_str(), "Preset") == 0) {
      preset = child;
      break;
    }
  }
  if (preset == nullptr) return false;
  bool changed = false;
  // If a later block fails after an earlier one was rewritten, this still returns false and
  // preset_text stays unchanged, since only the parsed document was touched.
  if (!RewritePresetDataParameters(*preset, callback, context, changed) || !changed) return false;
  std::string written;
  if (document.Write(written) != 0) PresetConverter::ThrowWriterRefused(preset_name);
  preset_text = written;
  return true;
}
