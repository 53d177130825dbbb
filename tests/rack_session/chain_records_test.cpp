// The hot plug-in numbers a mixer session holds, one rule for the tcxs
// import and the rack database import alike.
#include "rack_session/records/chain_records.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HotPluginNumbers, OneToTwelveOrMinusOneForNone) {
  const struct {
    int64_t number;
    bool held;
  } cases[] = {{-2, false}, {-1, true},  {0, false},
               {1, true},   {12, true},  {13, false},
               // A rack database's integer is 64 bits: no narrowing makes it 1.
               {(int64_t(1) << 32) + 1, false}};
  for (const auto& c : cases) EXPECT_EQ(tc_session::IsHotPluginNumber(c.number), c.held) << c.number;
}

}  // namespace
