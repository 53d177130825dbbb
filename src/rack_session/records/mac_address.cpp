/*
 * Converts between a 48-bit MAC value and its colon-separated hex text: formatting prints the six
 * low bytes most significant first, and parsing accepts only the exact six-group pattern and
 * rebuilds the value byte by byte.
 */
#include <cstdio>

#include <boost/regex.hpp>

#include "rack_session/records/device_records.h"

namespace tc_session {

std::string format_mac_address(uint64_t mac) {
  if (mac == 0) return std::string();
  char text[32];
  // Bits above the low 48 are dropped by the shifts and masks.
  std::snprintf(text, sizeof text, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x",
                static_cast<unsigned>((mac >> 40) & 0xff), static_cast<unsigned>((mac >> 32) & 0xff),
                static_cast<unsigned>((mac >> 24) & 0xff), static_cast<unsigned>((mac >> 16) & 0xff),
                static_cast<unsigned>((mac >> 8) & 0xff), static_cast<unsigned>(mac & 0xff));
  return text;
}

uint64_t parse_mac_address(const std::string& text) {
  static const boost::regex pattern(
      "^([a-fA-F0-9]{2}):([a-fA-F0-9]{2}):([a-fA-F0-9]{2}):([a-fA-F0-9]{2}):([a-fA-F0-9]{2}):([a-fA-F0-9]{2})$");
  boost::smatch groups;
  // match_single_line: "$" must not match before an embedded line feed.
  if (!boost::regex_match(text, groups, pattern, boost::match_single_line)) return 0;
  uint64_t mac = 0;
  for (int k = 1; k <= 6; ++k) {
    const uint64_t byte = std::stoul(groups[k].str(), nullptr, 16);
    // Group k lands 8*(6-k) bits up: "01:02:03:04:05:06" gives 0x010203040506.
    mac |= byte << (8 * (6 - k));
  }
  return mac;
}

}  // namespace tc_session
