/*
 * Tests the microsecond time stamp and the accumulator of timed intervals. A UMicroseconds built
 * from a number holds that count and converts it to milliseconds and seconds. A default-built one,
 * or ReadTime, takes the current monotonic time. The accumulator adds each Start-Stop interval and
 * averages over the number of Stops.
 */
#include "utilities/thread/microseconds.h"

#include <gtest/gtest.h>

#include "utilities/thread/sleep.h"

namespace {

using koKorvoV13_3_0_349::UMicroseconds;
using koKorvoV13_3_0_349::UMicrosecondsAccumulator;
namespace kt = koKorvoV13_3_0_349::koThread;

TEST(UMicroseconds, UnitConversions) {
  struct Case {
    int64_t value;
    double ms, s;
  } cases[] = {{0, 0.0, 0.0}, {1500000, 1500.0, 1.5}, {-250, -0.25, -0.00025}, {1, 0.001, 0.000001}};
  for (const Case& c : cases) {
    const UMicroseconds t(c.value);
    EXPECT_DOUBLE_EQ(double(c.value), t.MicroSeconds());
    EXPECT_DOUBLE_EQ(double(c.value), double(t));
    EXPECT_DOUBLE_EQ(c.ms, t.MilliSeconds());
    EXPECT_DOUBLE_EQ(c.s, t.Seconds());
    EXPECT_EQ(uint64_t(c.value), t.GetNativeTime());
  }
  UMicroseconds t(int64_t(10));
  // Adds microseconds: 10 + 990 = 1000.
  t += 990;
  EXPECT_EQ(1000u, t.GetNativeTime());
}

TEST(UMicroseconds, StampsFollowTheMonotonicClock) {
  UMicroseconds a;
  kt::sleep_milliseconds(3);
  UMicroseconds b;
  UMicroseconds c(int64_t(0));
  c.ReadTime();
  EXPECT_GE(b.GetNativeTime(), a.GetNativeTime() + 2999);  // microseconds, not another unit
  EXPECT_GE(c.GetNativeTime(), b.GetNativeTime());
}

TEST(UMicrosecondsAccumulator, AveragesOverCompletedIntervals) {
  UMicrosecondsAccumulator acc;
  EXPECT_EQ(0u, acc.GetNumIterations());
  acc.Start();
  // Before any Stop the averages are 0 rather than a division by zero.
  EXPECT_EQ(0.0, acc.AverageMicroSeconds());
  EXPECT_EQ(0.0, acc.AverageMilliSeconds());
  EXPECT_EQ(0.0, acc.AverageSeconds());

  kt::sleep_milliseconds(1);
  acc.Stop();
  acc.Start();
  kt::sleep_milliseconds(1);
  acc.Stop();
  ASSERT_EQ(2u, acc.GetNumIterations());
  const double total = acc.GetAccumulatedTime().MicroSeconds();
  EXPECT_GE(total, 1999.0);
  EXPECT_DOUBLE_EQ(total / 2, acc.AverageMicroSeconds());
  EXPECT_DOUBLE_EQ(total / 1000.0 / 2, acc.AverageMilliSeconds());
  EXPECT_DOUBLE_EQ(total / 1000000.0 / 2, acc.AverageSeconds());

  // The copy keeps the interval count as well as the time.
  UMicrosecondsAccumulator sum(acc);
  sum += acc;  // time only
  EXPECT_EQ(2u, sum.GetNumIterations());
  EXPECT_DOUBLE_EQ(2 * total, sum.GetAccumulatedTime().MicroSeconds());

  // Restart clears both count and time.
  sum.Restart();
  EXPECT_EQ(0u, sum.GetNumIterations());
  EXPECT_EQ(0u, sum.GetAccumulatedTime().GetNativeTime());
  acc.Clear();
  EXPECT_EQ(0.0, acc.AverageMicroSeconds());
}

}  // namespace
