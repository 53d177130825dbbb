// The manager reads its source's version before it makes anything beside
// the target, as a status query reads it; the conversion's own reading,
// made only once a conversion is needed, must find the same version, or the
// steps chosen for the first would run on another.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/manager/conversion_mgr.h"
#include "engine/manager/fake_chain.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

using ko_test::FakeRegistry;
using ko_test::FilesIn;
using ko_test::IndexRange;

const char kPavane[] = "com.korvo.mixer.pavane";

class FirstReading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    source_ = dir_ + "/source.session";
    target_folder_ = dir_ + "/out";
    std::filesystem::create_directories(target_folder_);
    ASSERT_TRUE(ko_test::CreateSessionFromFixture(source_, "manager_session.sql"));
    SetVersion(3, 16, 0, 2);
    ko_test::FakeStepLog().clear();
  }

  void SetVersion(int major, int minor, int revision, int patch) {
    ASSERT_TRUE(ko_test::ExecSql(
        source_, "UPDATE info SET schema_version_major=" + std::to_string(major) +
                     ", schema_version_minor=" + std::to_string(minor) +
                     ", schema_version_revision=" + std::to_string(revision) +
                     ", schema_version_patch=" + std::to_string(patch)));
  }

  ConversionRequest Request(int major, int minor) const {
    ConversionRequest r;
    r.source.path = source_;
    r.target.path = target_folder_ + "/target.session";
    r.target.app_id = kPavane;
    r.target.version.major = major;
    r.target.version.minor = minor;
    return r;
  }

  std::string dir_, source_, target_folder_;
};

// Asked for the version the source is at, the manager answers with no
// working folder and no copy beside the target: its folder is as it was
// after Init and after the source is released, and a target in a folder
// that does not exist is answered all the same.
TEST_F(FirstReading, TheAnswerMakesNothingBesideTheTarget) {
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  WCConversionMgr manager(Request(3, 16), registry);
  manager.Init(true);
  EXPECT_EQ(FilesIn(target_folder_), std::vector<std::string>{});
  EXPECT_FALSE(manager.NeedsConversion());
  EXPECT_TRUE(manager.IsSupported());
  manager.ReleaseSource();
  EXPECT_EQ(FilesIn(target_folder_), std::vector<std::string>{});

  ConversionRequest nowhere = Request(3, 16);
  nowhere.target.path = dir_ + "/no/such/folder/target.session";
  WCConversionMgr answered(nowhere, registry);
  EXPECT_NO_THROW(answered.Init(true));
  EXPECT_FALSE(answered.NeedsConversion());
  EXPECT_NO_THROW(answered.ReleaseSource());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no"));
}

// Between the first reading and the conversion's, the source was taken to
// another version: the conversion is refused, nothing runs and nothing is
// left beside the target.
TEST_F(FirstReading, AVersionChangedSinceIsRefused) {
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  {
    WCConversionMgr manager(Request(3, 20), registry);
    manager.Init(true);
    ASSERT_TRUE(manager.NeedsConversion());
    ASSERT_TRUE(manager.IsSupported());
    SetVersion(3, 18, 0, 1);
    try {
      manager.Run();
      ADD_FAILURE() << "converted from a version the steps were not chosen for";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("its version changed while it was read"),
                std::string::npos)
          << e.what();
    }
  }
  // The manager gone, so is its copy of the source.
  std::vector<std::string> ran;
  for (const std::string& e : ko_test::FakeStepLog())
    if (e.rfind("weight", 0) != 0) ran.push_back(e);
  EXPECT_EQ(ran, std::vector<std::string>{});
  EXPECT_EQ(FilesIn(target_folder_), std::vector<std::string>{});
}

// The conversion reads the very file the first reading opened, through the
// folder held since: a link on the source's path turned to another folder
// in between, to a session at the same version, changes nothing. Nor is a
// target beside the session the link names now taken for the source's log.
TEST_F(FirstReading, ALinkTurnedAfterTheFirstReadingChangesNothing) {
  namespace fs = std::filesystem;
  const std::string looked = dir_ + "/looked", other = dir_ + "/other";
  fs::create_directories(looked);
  fs::create_directories(other);
  for (const std::string& folder : {looked, other}) {
    fs::copy_file(source_, folder + "/x.session");
    ASSERT_TRUE(ko_test::ExecSql(folder + "/x.session",
                                 "UPDATE info SET session_notes = '" + folder + "'"));
  }
  const std::string link = dir_ + "/link";
  fs::create_directory_symlink(looked, link);
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  ConversionRequest request = Request(3, 20);
  request.source.path = link + "/x.session";
  request.target.path = link + "/x.session-wal";
  WCConversionMgr manager(request, registry);
  manager.Init(true);
  ASSERT_TRUE(manager.NeedsConversion());
  const std::string turned = dir_ + "/turned";
  fs::create_directory_symlink(other, turned);
  fs::rename(turned, link);
  try {
    manager.Run();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "refused: " << e.what();
  }
  const std::string target = other + "/x.session-wal";
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(ko_test::QueryText(target, "SELECT session_notes FROM info"), looked);
}

}  // namespace
