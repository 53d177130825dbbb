/*
 * Tests the memory figures: the usage percent derived from available and total amounts, the raw
 * physical and virtual readings, and the one-line free-memory report written to a stream.
 */
#include "utilities/system/memory_figures.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

namespace U = koKorvoV13_3_0_349::Utils;

TEST(MemoryFigures, NormalizedUsage) {
  // Without virtual_space the result is 100 minus the available share, never below 0. With it the
  // expected values are rescaled, e.g. 50 of 100 available is expected as 100 - 43/93*100, about
  // 53.76 percent.
  struct Case {
    uint64_t available, total;
    bool virtual_space;
    double percent;
  } cases[] = {
      {50, 100, false, 50.0},
      {25, 100, false, 75.0},
      {100, 100, false, 0.0},
      {150, 100, false, 0.0},  // capped at 100 % left
      {50, 100, true, 100.0 - 43.0 / 93.0 * 100.0},
      {7, 100, true, 100.0},   // the last 7 % counts as full
      {35, 1000, true, 100.0 - 0.5 / 97.0 * 100.0},  // 3.5 % left: 3 unusable
      {100, 100, true, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.percent, U::NormalizedMemoryUsagePercent(c.available, c.total, c.virtual_space),
                1e-9)
        << c.available << "/" << c.total << " " << c.virtual_space;
}

TEST(MemoryFigures, RawFiguresAreConsistent) {
  for (auto read : {&U::GetPhysicalMemoryRawData, &U::GetVirtualMemoryRawData}) {
    // used starts nonzero so a call that never sets it cannot pass the used == total - available
    // check by accident.
    uint64_t total = 0, available = 0, used = 1;
    EXPECT_EQ(0, read(total, available, used));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    EXPECT_EQ(total - available, used);
  }
  for (bool virtual_space : {false, true}) {
    // Starting outside 0..100 proves the call wrote a value.
    double percent = -1.0;
    EXPECT_EQ(0, U::GetNormalizedMemoryUsagePercent(percent, virtual_space));
    EXPECT_GE(percent, 0.0);
    EXPECT_LE(percent, 100.0);
  }
}

TEST(MemoryFigures, Report) {
  std::ostringstream out;
  EXPECT_EQ(&out, &U::ReportProcessMemory(out));
  // The pattern also allows an exponent, for figures printed in scientific form.
  const std::string number = "[0-9]+(\\.[0-9]+)?(e\\+[0-9]+)?";
  EXPECT_TRUE(std::regex_match(out.str(),
                               std::regex("free memory: physical: " + number + " MB; paging file: " +
                                          number + " MB; virtual: " + number + " MB;\n")))
      << out.str();
}

}  // namespace
