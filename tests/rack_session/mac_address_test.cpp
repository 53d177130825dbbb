// MAC address texts: six two-digit hex groups joined by ":", read in either
// case, written in lower case; anything else is 0.
#include <gtest/gtest.h>

#include "rack_session/records/device_records.h"

using tc_session::format_mac_address;
using tc_session::parse_mac_address;

TEST(MacAddress, ParseTable) {
  const struct {
    const char* text;
    uint64_t value;
  } cases[] = {
      {"00:1d:c1:0a:ff:02", 0x001dc10aff02ull},
      {"00:1D:C1:0A:FF:02", 0x001dc10aff02ull},
      {"Ff:fF:ff:FF:ff:ff", 0xffffffffffffull},
      {"00:00:00:00:00:01", 1},
      {"", 0},
      {"00:1d:c1:0a:ff", 0},          // five groups
      {"00:1d:c1:0a:ff:02:03", 0},    // seven groups
      {"0:1d:c1:0a:ff:02", 0},        // one-digit group
      {"00-1d-c1-0a-ff-02", 0},       // other separator
      {" 00:1d:c1:0a:ff:02", 0},      // leading space
      {"00:1d:c1:0a:ff:02 ", 0},      // trailing space
      {"00:1d:c1:0a:ff:02\n", 0},     // trailing line feed
      {"00:1d:c1:0a:ff:0g", 0},       // not hex
      {"001dc10aff02", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mac_address(c.text), c.value) << '"' << c.text << '"';
}

TEST(MacAddress, FormatTable) {
  const struct {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "00:00:00:00:00:01"},
      {0x001dc10aff02ull, "00:1d:c1:0a:ff:02"},
      {0xffffffffffffull, "ff:ff:ff:ff:ff:ff"},
      {0xab001dc10aff02ull, "00:1d:c1:0a:ff:02"},  // bits above 47 are not shown
  };
  for (const auto& c : cases) EXPECT_EQ(format_mac_address(c.value), c.text);
  EXPECT_EQ(format_mac_address(parse_mac_address("0A:0B:0C:0D:0E:0F")), "0a:0b:0c:0d:0e:0f");
}
