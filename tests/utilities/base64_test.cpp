/*
 * Tests the base64 coder in its string and in-place forms; Enc and Dec wrap Encode and Decode
 * around std::string. The encoder puts the first three bytes' four characters on a line of their
 * own, then 76 characters (57 bytes) to a line, and ends a line with a newline only once it is
 * full. The test checks this layout and compares the text, without its breaks, with Python's
 * encoder. Decoding skips whitespace and fills short groups out to three bytes. The in-place forms
 * write the text with no line breaks.
 */
#include "utilities/strings/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "support/scratch.h"
#include "utilities/memory/memory_block.h"

namespace {

using koKorvoV13_3_0_349::WCBase64;
using koKorvoV13_3_0_349::Utils::WCStMemObj;

// Encode appends to `text`, so a fresh string receives just the encoding. Its return code is
// dropped here and checked in DocumentedExamples.
std::string Enc(const std::string& bytes) {
  std::string text;
  WCBase64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text);
  return text;
}

std::string Dec(const std::string& text) {
  std::vector<unsigned char> out;
  WCBase64::Decode(text, out);
  return std::string(out.begin(), out.end());
}

// Lengths of the lines between newlines. A final newline adds no empty line, so "YQ==\n" gives {4}
// and "YWJj\nZA==" gives {4, 4}.
std::vector<size_t> LineLengths(const std::string& text) {
  std::vector<size_t> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      lines.push_back(i - start);
      start = i + 1;
    }
  if (start < text.size()) lines.push_back(text.size() - start);
  return lines;
}

TEST(Base64, LineLayoutAndPythonAgreement) {
  struct Case {
    size_t length;
    std::vector<size_t> lines;
    bool ends_with_newline;
  };
  // Length 58 is 3 bytes (4 characters) and then 55 bytes, which make 19 groups with padding and
  // fill a 76-character line, so the text ends with a newline. Length 57 leaves 54 bytes, which
  // make 72 characters and no newline.
  const Case cases[] = {
      {1, {4}, true},          {3, {4}, true},          {4, {4, 4}, false},
      {57, {4, 72}, false},    {58, {4, 76}, true},     {60, {4, 76}, true},
      {120, {4, 76, 76, 4}, false},
  };
  const std::string dir = ko_test::ScratchDir();
  // A fixed seed keeps the bytes, and so any failure, the same from run to run.
  std::mt19937 gen(7);
  std::string files, joined_all;
  int index = 0;
  for (const Case& c : cases) {
    std::string bytes(c.length, '\0');
    for (char& ch : bytes) ch = static_cast<char>(gen());
    const std::string text = Enc(bytes);
    EXPECT_EQ(c.lines, LineLengths(text)) << "length " << c.length;
    EXPECT_EQ(c.ends_with_newline, text.back() == '\n') << "length " << c.length;
    EXPECT_EQ(std::string::npos, text.find('\r'));

    const std::string file = dir + "/in" + std::to_string(index++);
    ko_test::WriteBytes(file, bytes);
    files += " " + file;
    // Python's print ends each encoding with one newline, so the text without its breaks, plus one
    // newline per case, must match its output exactly.
    for (char ch : text)
      if (ch != '\n') joined_all += ch;
    joined_all += '\n';
    EXPECT_EQ(bytes, Dec(text));
  }
  // Without its line breaks the text is what Python's encoder writes.
  int status = -1;
  const std::string python = ko_test::RunCommand(
      "python3 -c \"import base64,sys\nfor f in sys.argv[1:]: "
      "print(base64.b64encode(open(f,'rb').read()).decode())\"" + files, &status);
  ASSERT_EQ(0, status);
  EXPECT_EQ(python, joined_all);
}

TEST(Base64, DocumentedExamples) {
  EXPECT_EQ("YQ==\n", Enc("a"));
  EXPECT_EQ("YWJj\n", Enc("abc"));
  EXPECT_EQ("YWJj\nZA==", Enc("abcd"));
  EXPECT_EQ("YWJj\nZGVm", Enc("abcdef"));
  EXPECT_EQ("", Enc(""));
  std::string appended = "x";
  EXPECT_EQ(0, WCBase64::Encode(reinterpret_cast<const unsigned char*>("a"), 1, appended));
  EXPECT_EQ("xYQ==\n", appended);
  // Group offsets are 32-bit in the stored format: 4 GiB and more is refused
  // before any byte is read (only the length is that large here).
  for (size_t length : {size_t(1) << 32, SIZE_MAX}) {
    // A refused length returns -4009 and leaves the text already in `appended` as it was.
    EXPECT_EQ(-4009, WCBase64::Encode(reinterpret_cast<const unsigned char*>("a"), length, appended));
    EXPECT_EQ("xYQ==\n", appended);
  }

  EXPECT_EQ("abc", Dec("YWJj"));
  EXPECT_EQ("abc", Dec("YW Jj\n"));
  EXPECT_EQ("A", Dec("QQ=="));
  // A group missing its padding is filled out to three bytes: "QQ" gives "A" and two zero bytes.
  // In "YWJ" the absent fourth character counts as zero bits, so the third byte is 0x40.
  EXPECT_EQ(std::string("A\0\0", 3), Dec("QQ"));
  EXPECT_EQ(std::string("ab\x40", 3), Dec("YWJ"));
  // A group of padding alone still yields one byte. Padding does not end the input either:
  // "QQ==QQ==" decodes both groups.
  EXPECT_EQ(std::string("\xFF", 1), Dec("===="));
  EXPECT_EQ("AA", Dec("QQ==QQ=="));
  EXPECT_EQ("", Dec(" \n\r\t"));
  EXPECT_EQ("", Dec(""));
}

TEST(Base64, InPlaceForms) {
  // The lengths cover empty input, each remainder of a division by three, and 57 and 58 on either
  // side of the encoder's line length.
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 200u}) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 37 + 11);
    WCStMemObj block(bytes.data(), bytes.size());
    WCBase64::EncodeInPlace(block);
    std::string expected;
    for (char c : Enc(bytes))
      if (c != '\n') expected += c;
    EXPECT_EQ(expected, std::string(static_cast<char*>(block.GetPtr()), block.GetPtrSize()));
    // size_for_encoding(n) counts four characters per started group of three bytes: 1 and 3 give
    // 4, and 4 gives 8.
    EXPECT_EQ(WCBase64::size_for_encoding(n), block.GetPtrSize());
    WCBase64::DecodeInPlace(block);
    EXPECT_EQ(bytes, std::string(static_cast<char*>(block.GetPtr()), block.GetPtrSize()));
  }
  // The in-place decoder skips whitespace, as Dec does.
  WCStMemObj text("YW Jj\n", 6);
  WCBase64::DecodeInPlace(text);
  EXPECT_EQ("abc", std::string(static_cast<char*>(text.GetPtr()), text.GetPtrSize()));
  EXPECT_EQ(0u, WCBase64::size_for_encoding(0));
  EXPECT_EQ(4u, WCBase64::size_for_encoding(1));
  EXPECT_EQ(4u, WCBase64::size_for_encoding(3));
  EXPECT_EQ(8u, WCBase64::size_for_encoding(4));
}

}  // namespace
