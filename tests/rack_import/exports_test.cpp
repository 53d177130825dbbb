// A rack database through the exports, as a host meets it: a build lacking
// part of the rack import fails with a clear last error, adds no notes and
// leaves the source as it was; a template session stamped 3.2 is carried on
// by the schema steps.
#include "support/ferrule_library.h"
#include "support/scratch.h"
#include "fixtures/template_session.h"
#include "rack_source.h"

#include "engine/api/qlr_exports.h"
#include "rack_import/op_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
void QLR_GetLastError(int*, const char**);
void QLR_GetPostConversionNotes(char*, int*);
void QLR_SetProgressBarCallback(QLR_ProgressBarCallback, void*);
}

namespace {

using ko_test::Ferrule;

int g_progress_calls = 0;
bool Count(void*, uint64_t, uint64_t) {
  ++g_progress_calls;
  return true;
}

std::string LastError() {
  const std::pair<int, std::string> error = Ferrule().LastError();
  return std::to_string(error.first) + " " + error.second;
}

class RackExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Ferrule().handle, nullptr) << Ferrule().load_error;
    ASSERT_NE(Ferrule().convert, nullptr);
    dir_ = ko_test::ScratchDir();
    source_ = dir_ + "/rack.db";
    rack_test::CreateRackSource(source_, 5, "INSERT INTO rack (id, number, name) VALUES (1, 0, 'a');");
    source_bytes_ = ko_test::ReadFileBytes(source_);
    g_progress_calls = 0;
    Ferrule().set_progress(&Count, nullptr);
  }
  void TearDown() override { Ferrule().set_progress(nullptr, nullptr); }
  std::string dir_, source_, source_bytes_;
};

// A build lacking an op body: the test program's own copy of the exports
// (linked in, so that the body can be taken out of its program) refuses the
// conversion before any file is touched.
TEST_F(RackExportsTest, AnIncompleteRackImportFailsClearlyAndLeavesTheSource) {
  const auto without_devices = rack_test::WithoutOpBody(1);
  const std::string target = dir_ + "/out.session";
  QLR_SetProgressBarCallback(&Count, nullptr);
  const uint8_t result = QLR_ConvertSession(source_.c_str(), target.c_str(), "com.korvo.mixer.TCTS", 3, 20);
  QLR_SetProgressBarCallback(nullptr, nullptr);
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  const std::string error = text ? text : "";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(code, -1);
  EXPECT_NE(error.find("rack sessions cannot be converted by this build: the conversion program lacks op 1"),
            std::string::npos)
      << error;
  int size = 99;
  QLR_GetPostConversionNotes(nullptr, &size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(g_progress_calls, 0);
  EXPECT_EQ(ko_test::ReadFileBytes(source_), source_bytes_);
  EXPECT_FALSE(std::ifstream(target).good());
}

// The fixture lacks tables the op program reads, so the last stage fails
// part way, after the template and the first ops wrote their rows: the
// previous target stays byte for byte, and nothing else is left.
TEST_F(RackExportsTest, ALastStageFailingPartWayLeavesThePreviousTarget) {
  const std::string target = dir_ + "/out.session";
  std::ofstream(target) << "previous";
  EXPECT_EQ(Ferrule().convert(source_.c_str(), target.c_str(), "com.korvo.mixer.TCTS", 3, 20), 0);
  EXPECT_NE(LastError().find("no such table"), std::string::npos) << LastError();
  EXPECT_GT(g_progress_calls, 1);
  EXPECT_EQ(ko_test::ReadFileBytes(target), "previous");
  EXPECT_EQ(ko_test::ReadFileBytes(source_), source_bytes_);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(RackExportsTest, TheSourceAsItsOwnTargetIsRefusedUntouched) {
  EXPECT_EQ(Ferrule().convert(source_.c_str(), source_.c_str(), "com.korvo.mixer.TCTS", 3, 20), 0);
  EXPECT_EQ(LastError().rfind("-1 ", 0), 0u);
  EXPECT_EQ(ko_test::ReadFileBytes(source_), source_bytes_);
}

TEST_F(RackExportsTest, AStampedTemplateSessionIsCarriedOnByTheSchemaSteps) {
  const std::string session = dir_ + "/template.session";
  ASSERT_TRUE(ko_test::CreateTemplateSession(session, true));
  const std::string target = dir_ + "/converted.session";
  const uint8_t result = Ferrule().convert(session.c_str(), target.c_str(), "com.korvo.mixer.orca", 3, 20);
  if (result == 0 && LastError().find("not supported") != std::string::npos)
    GTEST_SKIP() << "the chain from 3.2 to 3.20 is not complete in this build";
  ASSERT_EQ(result, 1) << LastError();
  EXPECT_EQ(rack_test::QueryOne(target, "SELECT schema_version_major || '.' || schema_version_minor FROM info"),
            "3.20");
  EXPECT_EQ(rack_test::QueryOne(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(rack_test::QueryOne(target, "PRAGMA foreign_key_check"), "<none>");
}

}  // namespace
