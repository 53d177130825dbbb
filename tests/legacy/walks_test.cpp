// The direct-step choice and the two walks against the reachability table the
// library promises, over every pair of versions in a grid, with a table of
// all 26 entries whose steps only record that they ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/step_table.h"
#include "legacy/walks.h"

namespace {

using gimbal::ConversionContext;
using gimbal::ConversionStepKey;

struct Version {
  int major;
  int minor;
};

std::string Text(const ConversionStepKey& k) {
  return std::to_string(k.from_major) + "." + std::to_string(k.from_minor) + ">" +
         std::to_string(k.to_major) + "." + std::to_string(k.to_minor);
}

std::string Step(int a, int b, int c, int d) { return Text(ConversionStepKey{a, b, c, d}); }

// The driver's choice without a database; returns the result and the steps
// in the order they ran.
bool Walk(Version from, Version to, std::vector<std::string>& ran) {
  ConversionContext cx;
  for (const auto& e : gimbal::legacy_step_entries()) {
    const ConversionStepKey key = e.key;
    cx.steps.emplace(key, [key, &ran](ConversionContext&) { ran.push_back(Text(key)); });
  }
  cx.current_major = from.major;
  cx.current_minor = from.minor;
  cx.target_major = to.major;
  cx.target_minor = to.minor;
  return gimbal::run_direct_step_or_walk(cx);
}

// The promised reachability, row by row; every other pair runs nothing.
bool Expected(Version f, Version t, std::vector<std::string>& steps) {
  auto up_2 = [&](int from, int to) {
    for (int m = from; m < to; ++m) steps.push_back(Step(2, m, 2, m + 1));
  };
  auto down_2 = [&](int from, int to) {
    for (int m = from; m > to; --m) steps.push_back(Step(2, m, 2, m - 1));
  };
  const bool from_13 = f.major == 1 && f.minor == 3;
  const bool from_2 = f.major == 2;
  if (f.major == t.major && f.minor == t.minor) return false;
  if (from_2 && t.major == 2 && f.minor >= 0 && f.minor < t.minor && t.minor <= 18) {
    up_2(f.minor, t.minor);
    return true;
  }
  if (from_13 && t.major == 2 && t.minor >= 12 && t.minor <= 18) {
    steps.push_back(Step(1, 3, 2, 12));
    up_2(12, t.minor);
    return true;
  }
  if (from_13 && t.major == 2 && t.minor > 18) {
    steps.push_back(Step(1, 3, 2, 12));
    up_2(12, 18);
    return false;
  }
  if (from_2 && f.minor >= 0 && f.minor <= 17 && t.major == 2 && t.minor > 18) {
    up_2(f.minor, 18);
    return false;
  }
  if (from_2 && f.minor >= 13 && f.minor <= 18 && t.major == 2 && t.minor >= 12 &&
      t.minor < f.minor) {
    down_2(f.minor, t.minor);
    return true;
  }
  if (from_2 && f.minor >= 12 && f.minor <= 18 && t.major == 1 && t.minor == 3) {
    down_2(f.minor, 12);
    steps.push_back(Step(2, 12, 1, 3));
    return true;
  }
  // Lower versions other than those named: the walk descends as far as it
  // can and gives up.
  const bool lower = t.major < 2 || (t.major == 2 && t.minor < 12);
  if (from_2 && f.minor >= 12 && f.minor <= 18 && lower && t.minor <= f.minor) {
    down_2(f.minor, 12);
    steps.push_back(Step(2, 12, 1, 3));
    return false;
  }
  return false;
}

TEST(LegacyWalks, MatchReachabilityTable) {
  std::vector<Version> grid;
  for (int major = -1; major <= 3; ++major)
    for (int minor = -1; minor <= 21; ++minor) grid.push_back({major, minor});
  int successes = 0;
  for (Version from : grid) {
    for (Version to : grid) {
      std::vector<std::string> ran, expected;
      const bool result = Walk(from, to, ran);
      const bool want = Expected(from, to, expected);
      ASSERT_EQ(result, want) << from.major << "." << from.minor << " to " << to.major << "."
                              << to.minor;
      ASSERT_EQ(ran, expected) << from.major << "." << from.minor << " to " << to.major << "."
                               << to.minor;
      successes += result;
    }
  }
  // 2.m up (171), 1.3 up (7), 2.m down within 2.12..2.18 (21), down to 1.3 (7).
  EXPECT_EQ(successes, 171 + 7 + 21 + 7);
}

TEST(LegacyWalks, NamedCases) {
  struct Case {
    Version from, to;
    bool result;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {{1, 3}, {2, 5}, false, {}},
      {{1, 3}, {2, 15}, true, {"1.3>2.12", "2.12>2.13", "2.13>2.14", "2.14>2.15"}},
      {{2, 18}, {2, 14}, true, {"2.18>2.17", "2.17>2.16", "2.16>2.15", "2.15>2.14"}},
      {{2, 18}, {1, 3}, true,
       {"2.18>2.17", "2.17>2.16", "2.16>2.15", "2.15>2.14", "2.14>2.13", "2.13>2.12",
        "2.12>1.3"}},
      {{2, 0}, {1, 3}, false, {}},
      {{2, 5}, {1, 3}, false, {}},
      {{2, 12}, {2, 0}, false, {"2.12>1.3"}},
      {{-1, -1}, {2, 18}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ran;
    EXPECT_EQ(Walk(c.from, c.to, ran), c.result) << c.from.major << "." << c.from.minor;
    EXPECT_EQ(ran, c.steps) << c.from.major << "." << c.from.minor;
  }
}

// Caller-supplied versions far beyond the table must neither hang nor
// overflow, and still give the table's answer.
TEST(LegacyWalks, ExtremeVersions) {
  std::vector<std::string> ran;
  EXPECT_FALSE(Walk({2, 17}, {2, 2147483647}, ran));
  EXPECT_EQ(ran, std::vector<std::string>{"2.17>2.18"});
  ran.clear();
  EXPECT_FALSE(Walk({2147483647, 2147483647}, {1, 3}, ran));
  EXPECT_TRUE(ran.empty());
  ran.clear();
  EXPECT_FALSE(Walk({2, 2147483647}, {2, 12}, ran));
  EXPECT_TRUE(ran.empty());
  ran.clear();
  EXPECT_FALSE(Walk({-2147483647 - 1, -2147483647 - 1}, {2, 2147483647}, ran));
  EXPECT_TRUE(ran.empty());
}

TEST(LegacyStepTable, MissingBodiesStayOutOfTheTable) {
  ConversionContext cx;
  cx.steps.emplace(ConversionStepKey{9, 9, 9, 9}, [](ConversionContext&) {});
  gimbal::register_conversion_steps(cx);
  std::size_t with_body = 0;
  for (const auto& e : gimbal::legacy_step_entries())
    with_body += gimbal::registered_step_body(e.name) != nullptr;
  EXPECT_EQ(cx.steps.size(), with_body);
  EXPECT_EQ(cx.steps.count(ConversionStepKey{9, 9, 9, 9}), 0u);
  EXPECT_FALSE(gimbal::register_step_body("Upgrade_2_18_to_2_19", [](ConversionContext&) {}));
}

}  // namespace
