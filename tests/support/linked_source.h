// A source reached through a symbolic link at its own name: the file in a
// folder "real" of a case's folder, the link beside it or in a folder
// "links" there; and what a conversion through the link must leave as it
// was: the file, its log, the link and what both folders hold. Header only:
// it links no library, so each test program uses it with its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace ko_test {

class LinkedSource {
 public:
  // `leaf_end` ends both names (".session", ".db").
  LinkedSource(const std::string& dir, bool elsewhere, const std::string& leaf_end)
      : real_folder(dir + "/real"),
        link_folder(elsewhere ? dir + "/links" : real_folder),
        real(real_folder + "/real" + leaf_end),
        link(link_folder + "/link" + leaf_end) {}

  // Makes both folders, with `mode`.
  bool MakeFolders(mode_t mode) const {
    std::filesystem::create_directories(real_folder);
    std::filesystem::create_directories(link_folder);
    for (const std::string& folder : {real_folder, link_folder})
      if (chmod(folder.c_str(), mode) != 0) return false;
    return true;
  }

  // With the file made: the link to it, and what is to stay as it is.
  bool Link() {
    if (symlink(real.c_str(), link.c_str()) != 0) return false;
    real_bytes_ = ReadFileBytes(real);
    log_bytes_ = ReadFileBytes(real + "-wal");
    beside_real_ = FilesIn(real_folder);
    beside_link_ = FilesIn(link_folder);
    return true;
  }

  void ExpectAsItWas() const {
    EXPECT_TRUE(ReadFileBytes(real) == real_bytes_) << "the source changed";
    EXPECT_TRUE(ReadFileBytes(real + "-wal") == log_bytes_) << "its log changed";
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), real);
    EXPECT_EQ(FilesIn(real_folder), beside_real_);
    EXPECT_EQ(FilesIn(link_folder), beside_link_);
  }

  const std::string real_folder, link_folder, real, link;

 private:
  std::string real_bytes_, log_bytes_;
  std::vector<std::string> beside_real_, beside_link_;
};

}  // namespace ko_test
