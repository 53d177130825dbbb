// Token rewriter for chain presets of the "2" form: a step replaces single
// parameter values in the "Parameters" texts of the first "Preset" (SETUP_B
// blocks untouched) and keeps every separator as it was. Bad preset text is
// answered with false, never an exception; the step then leaves the row alone.
// Only a rewritten tree the writer refuses fails the step.
// FindOrInsertPreset (preset_table.h) stores the rewritten text.
#pragma once

#include <cstdint>
#include <string>

namespace KO_UTIL_NS {
namespace XML {
class CXMLElement;
}
}  // namespace KO_UTIL_NS

// (token index from 0 within one Parameters text, token, context, out
// replacement) -> true when the token is to be replaced.
using ParameterTokenCallback = bool (*)(int32_t index, const std::string& token, void* context,
                                        std::string& replacement);

// True when the text was rewritten (a token was replaced); the text is then
// the whole tree written back. A rewritten tree the XML writer refuses
// throws, naming the preset by `preset_name`.
bool RewriteChainPresetParameters(std::string& preset_text, ParameterTokenCallback callback, void* context,
                                  const std::string& preset_name = "Chain preset");

// Every "PresetData" of the "Preset" element but SETUP_B: false when one has
// no "Parameters" child or its text holds an invalid character.
bool RewritePresetDataParameters(KO_UTIL_NS::XML::CXMLElement& preset, ParameterTokenCallback callback,
                                 void* context, bool& changed);

// One "Parameters" element; its text changes only when a token was replaced.
bool RewriteParameterTokens(KO_UTIL_NS::XML::CXMLElement& parameters, ParameterTokenCallback callback,
                            void* context, bool& changed);
