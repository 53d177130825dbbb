/*
 * Validates hot plug-in numbers, words the refusal for a bad one, and empties a chain record while
 * keeping its plug-in name.
 */
#include "rack_session/records/chain_records.h"

namespace tc_session {

// Zero, negatives other than -1, and anything above kHotPluginCount (12) are refused.
bool IsHotPluginNumber(int64_t number) { return number == -1 || (number >= 1 && number <= kHotPluginCount); }

std::string HotPluginNumberRefusal(const std::string& owner, int64_t number) {
  return owner + " has the hot plug-in number " + std::to_string(number) +
         "; a mixer session holds hot plug-ins 1 to " + std::to_string(kHotPluginCount) + ", or -1 for none";
}

void WSChainer::clear() {
  name.clear();
  preset.clear();
  plugs.clear();
}

}  // namespace tc_session
