// The notes and last-error protocol on the library's own state (in process:
// notes come only from the rack import, so they are appended directly here).
#include <gtest/gtest.h>

#include "engine/api/conversion_state.h"

extern "C" void QLR_GetPostConversionNotes(char* buffer, int* size);
extern "C" void QLR_GetLastError(int* code, const char** text);

namespace {

TEST(NotesProtocol, TwoCallsAskTheLengthThenCopy) {
  ClearPostConversionNotes();
  int size = 77;
  QLR_GetPostConversionNotes(nullptr, &size);
  EXPECT_EQ(size, 0);

  AppendPostConversionNote("first");
  AppendPostConversionNote("second");
  const std::string expected = "first\nsecond\n";
  const int n = static_cast<int>(expected.size());
  size = 0;
  QLR_GetPostConversionNotes(nullptr, &size);
  EXPECT_EQ(size, n + 1);

  std::string buffer(n + 5, '#');
  size = n;  // too small: nothing copied, size unchanged
  QLR_GetPostConversionNotes(&buffer[0], &size);
  EXPECT_EQ(size, n);
  EXPECT_EQ(buffer, std::string(n + 5, '#'));

  size = n + 1;
  QLR_GetPostConversionNotes(&buffer[0], &size);
  EXPECT_EQ(std::string(buffer.c_str()), expected);
  EXPECT_EQ(size, n + 1);
  ClearPostConversionNotes();
}

TEST(LastError, TextIsCutAt1024AndNullWhenTheCodeIs0) {
  SetConverterLastError(-1, std::string(3000, 'e'));
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  EXPECT_EQ(code, -1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(1024, 'e'));

  SetConverterLastError(0, "ignored");
  QLR_GetLastError(&code, &text);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(GetConverterLastErrorText()[0], '\0');
  // With a null text pointer only the code comes back.
  SetConverterLastError(-1, "x");
  QLR_GetLastError(&code, nullptr);
  EXPECT_EQ(code, -1);
  SetConverterLastError(0, nullptr);
}

TEST(SharedPointers, ThreeSlotsOwningNothing) {
  int a = 0, b = 0;
  SetSharedPointer(0, &a);
  SetSharedPointer(2, &b);
  EXPECT_EQ(GetSharedPointer(0), &a);
  EXPECT_EQ(GetSharedPointer(1), nullptr);
  EXPECT_EQ(GetSharedPointer(2), &b);
  SetSharedPointer(0, nullptr);
  SetSharedPointer(2, nullptr);
}

}  // namespace
