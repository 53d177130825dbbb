// Tasks, notes and the drive loop that reports progress between steps.
#include "engine/api/conversion_state.h"
#include "rack_import/conversion_task.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TCPRD9i;

namespace {

// Each next_step call returns the next scripted result and counts the call. step_count reports the
// script's length. Because at() throws once the script is used up, a drive loop that asks for one
// step too many fails the test instead of reading past the vector.
struct ScriptedTask : ConversionTask {
  explicit ScriptedTask(std::vector<int32_t> results) : results(std::move(results)) {}
  int64_t step_count() override { return static_cast<int64_t>(results.size()); }
  int32_t next_step() override { return results.at(calls++); }
  ConversionNotes take_notes() override { return ConversionNotes(); }
  std::vector<int32_t> results;
  size_t calls = 0;
};

std::vector<std::pair<uint64_t, uint64_t>> g_calls;
// Records every (completed, total) pair the drive loop reports. It always returns true, so
// reporting never asks the loop to stop.
bool Record(void*, uint64_t completed, uint64_t total) {
  g_calls.emplace_back(completed, total);
  return true;
}

class DriveLoopTest : public ::testing::Test {
 protected:
  // The progress state is global, so SetUp saves it and TearDown restores it. Every case starts
  // from completed 10 of total 100, which is why the expected reports begin at 11.
  void SetUp() override {
    saved_ = GetConversionProgress();
    g_calls.clear();
    GetConversionProgress().total = 100;
    GetConversionProgress().completed = 10;
  }
  void TearDown() override { GetConversionProgress() = saved_; }
  ConversionProgress saved_;
};

// The expected flags are the steps' results OR-ed together, not just the last one. For example {0,
// 2, 0, 1} gives 0|2|0|1 = 3. The expected report count is one less than the number of steps,
// because the finishing step is not reported. Each report raises completed by one: three reports
// give (11,100), (12,100), (13,100).
TEST_F(DriveLoopTest, ReportsAfterEveryStepButTheLast) {
  const struct {
    std::vector<int32_t> results;
    int32_t flags;
    size_t calls;
  } cases[] = {
      {{1}, 1, 0},
      {{0, 0, 0, 1}, 1, 3},
      {{0, 2, 0, 1}, 3, 3},
      {{6}, 6, 0},
      {{0, 4}, 4, 1},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    GetConversionProgress().callback = &Record;
    GetConversionProgress().completed = 10;
    ScriptedTask task(c.results);
    EXPECT_EQ(RunConversionTask(task), c.flags);
    EXPECT_EQ(task.calls, c.results.size());
    ASSERT_EQ(g_calls.size(), c.calls);
    for (size_t i = 0; i < g_calls.size(); ++i)
      EXPECT_EQ(g_calls[i], std::make_pair(uint64_t(11 + i), uint64_t(100)));
  }
}

// With no callback set, the task still runs to its finishing flag, but completed stays at 10 after
// three steps.
TEST_F(DriveLoopTest, WithoutCallbackTheCounterStays) {
  GetConversionProgress().callback = nullptr;
  ScriptedTask task({0, 0, 1});
  EXPECT_EQ(RunConversionTask(task), 1);
  EXPECT_EQ(GetConversionProgress().completed, 10);
}

// Both the formatted constructor and Verbatim cut a 3000-character message to 2047 characters.
// Verbatim keeps "%" sequences as plain text. Equality ignores file, line and function but
// compares the code and the message.
TEST(ConversionNoteTest, FormatsCutsAndCompares) {
  ConversionNote note(__FILE__, 7, "f", 1, "rack %d: %s", 3, "off");
  EXPECT_EQ(note.message, "rack 3: off");
  EXPECT_EQ(note.code, 1);
  EXPECT_EQ(note.line, 7);
  const std::string long_text(3000, 'x');
  EXPECT_EQ(ConversionNote(__FILE__, 1, "f", 0, "%s", long_text.c_str()).message.size(), 2047u);
  EXPECT_EQ(ConversionNote::Verbatim(__FILE__, 1, "f", 1, long_text).message.size(), 2047u);
  EXPECT_EQ(ConversionNote::Verbatim(__FILE__, 1, "f", 1, "100% %s").message, "100% %s");
  EXPECT_TRUE(ConversionNote("a", 1, "g", 0, "same") == ConversionNote("b", 2, "h", 0, "same"));
  EXPECT_FALSE(ConversionNote("a", 1, "g", 0, "same") == ConversionNote("a", 1, "g", 1, "same"));
}

}  // namespace
