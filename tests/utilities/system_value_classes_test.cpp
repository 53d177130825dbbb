/*
 * Tests copy and move behaviour of plain record classes: resource data, resource keys, converter
 * objects, command-line records and feature-flag scanners. Each test subclasses a record only to
 * fill its protected fields and read them back. It then copies, assigns or moves instances and
 * compares fields, byte addresses or shared-owner counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "utilities/system/feature_flags_scanner.h"
#include "utilities/system/resources.h"
#include "utilities/system/run_command_line.h"

namespace {

namespace K = koKorvoV13_3_0_349;

// The classes define storage only; these subclasses fill and show it.
struct ResData : K::RM::WCResData {
  // ptr_ and size_ are read from block_ after the bytes are assigned, so they describe the block's
  // own storage and a move can be checked by address.
  ResData(const char* bytes, const char* name) {
    block_.Assign(bytes, std::strlen(bytes));
    ptr_ = block_.GetPtr();
    size_ = block_.GetPtrSize();
    name_ = name;
  }
  ResData() {}
  const char* name() const { return name_.c_str(); }
};

TEST(ResourceRecords, ResDataMovesItsBlock) {
  ResData source("resource bytes", "TEXT");
  const void* bytes = source.ptr();
  // Moving hands over the block without copying: the new object keeps the same byte address, and
  // the source is left with a null pointer, zero size and empty name.
  ResData moved(std::move(source));
  EXPECT_EQ(bytes, moved.ptr());
  // 14 is the length of "resource bytes" without a terminator, since strlen sets the size.
  EXPECT_EQ(14u, moved.size());
  EXPECT_STREQ("TEXT", moved.name());
  EXPECT_EQ(nullptr, source.ptr());
  EXPECT_EQ(0u, source.size());
  EXPECT_STREQ("", source.name());

  ResData target("old", "OLD");
  // Move assignment replaces target's old block and keeps the moved bytes at their address.
  target = std::move(moved);
  EXPECT_EQ(bytes, target.ptr());
  EXPECT_EQ(0, std::memcmp(target.ptr(), "resource bytes", 14));
  EXPECT_EQ(nullptr, moved.ptr());
  EXPECT_EQ(0u, ResData().size());
}

struct ResKey : K::WCResKey {
  ResKey(const char* a, std::shared_ptr<void> object) {
    first_ = a;
    third_ = a;
    shared_ = std::move(object);
  }
  long owners() const { return shared_.use_count(); }
  const void* object() const { return shared_.get(); }
  std::string text() const { return std::string(first_.c_str()) + "|" + third_.c_str(); }
};

TEST(ResourceRecords, ResKeyCopiesShareAndMovesTakeOver) {
  auto object = std::make_shared<int>(42);
  ResKey key("name", object);
  EXPECT_EQ(2, key.owners());  // the test and the key
  {
    // Copying and copy-assigning each add a shared owner of the object, 3 then 4; leaving the
    // scope drops both, back to 2.
    ResKey copy(key);
    EXPECT_EQ(3, object.use_count());
    EXPECT_EQ("name|name", copy.text());
    ResKey assigned("other", nullptr);
    assigned = copy;
    EXPECT_EQ(4, object.use_count());
  }
  EXPECT_EQ(2, object.use_count());
  // Moving adds no owner, so the count stays 2 and the source's pointer becomes null.
  ResKey moved(std::move(key));
  EXPECT_EQ(2, object.use_count());
  EXPECT_EQ(nullptr, key.object());
  EXPECT_EQ(object.get(), moved.object());
  EXPECT_EQ("name|name", moved.text());
}

struct Converter : K::RM::WCResConvertObj {
  using K::RM::WCResConvertObj::WCResConvertObj;
  int32_t ConvertFromData(const K::RM::WCResData&) override { return 0; }
  int32_t ConvertToData(K::RM::WCResData&) const override { return 0; }
  void ReleaseObject() override {}
  uint32_t type() const { return type_.GetCode(); }
  void* context() const { return context_; }
};

TEST(ResourceRecords, ConvertObjectCopiesItsFields) {
  int context = 0;
  // b starts with code 0 and a null context, so assignment must overwrite both; the code is passed
  // as a raw 32-bit value and read back unchanged.
  Converter a(K::WCFourCC(0x54455854), &context);
  Converter b(K::WCFourCC(0), nullptr);
  b = a;
  Converter c(a);
  for (const Converter* x : {&b, &c}) {
    EXPECT_EQ(0x54455854u, x->type());
    EXPECT_EQ(&context, x->context());
  }
}

struct CommandLine : K::Utils::WCRunCommandLine {
  // The test expects arguments() to report exactly argument_length characters.
  CommandLine(const char* program, uint64_t value, size_t argument_length) {
    program_ = program;
    value_ = value;
    arguments_.append('a', argument_length);
  }
  std::string program() const { return program_.c_str(); }
  size_t arguments() const { return arguments_.length(); }
  uint64_t value() const { return value_; }
};

TEST(ValueRecords, CommandLineCopiesFieldByField) {
  // A 100000-character argument text means the copies must carry the whole text, not part of it.
  CommandLine line("/usr/bin/tool", 7, 100000);
  CommandLine copy(line);
  CommandLine assigned("x", 0, 1);
  assigned = line;
  for (const CommandLine* x : {&copy, &assigned}) {
    EXPECT_EQ("/usr/bin/tool", x->program());
    EXPECT_EQ(7u, x->value());
    EXPECT_EQ(100000u, x->arguments());
  }
}

struct Scanner : K::WCFeatureFlagsScanner {
  Scanner(const char* path, bool a, bool b) {
    // The path is kept as given and both flags are stored separately, so each copy's text shows
    // all three fields.
    path_ = K::FM::WCStPath(path);
    first_flag_ = a;
    second_flag_ = b;
  }
  std::string text() const {
    return std::string(path_.GetPathString().c_str()) + (first_flag_ ? "+" : "-") +
           (second_flag_ ? "+" : "-");
  }
};

TEST(ValueRecords, FeatureFlagsScannerCopiesAndMoves) {
  Scanner scanner("/opt/flags/file", true, false);
  Scanner copy(scanner);
  EXPECT_EQ("/opt/flags/file+-", copy.text());
  Scanner assigned("/other", false, true);
  assigned = scanner;
  EXPECT_EQ("/opt/flags/file+-", assigned.text());
  // Moving from copy still gives the new scanner the full path and both flags; what stays in copy
  // is not checked.
  Scanner moved(std::move(copy));
  EXPECT_EQ("/opt/flags/file+-", moved.text());
}

}  // namespace
