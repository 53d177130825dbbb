// The whole chain from a complete 3.2 session (the rack import's template)
// to 3.20.0.6 and back, through Ferrule.so loaded by path.
#include <gtest/gtest.h>

#include "engine/api/qlr_exports.h"
#include "fixtures/session_from_sql.h"
#include "fixtures/template_session.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

using ko_test::QueryColumn;
using ko_test::QueryText;

const char kOrca[] = "com.korvo.mixer.orca";

// The template is converted up to 3.20 and the result back down to 3.2, each into its own new
// file, so every stage can be checked on its own.
TEST(WholeChain, TemplateSessionTo320AndBack) {
  const ko_test::FerruleLibrary& f = ko_test::Ferrule();
  // All three exports must have resolved; otherwise load_error says why the library did not load.
  ASSERT_TRUE(f.convert && f.status && f.last_error) << f.load_error;
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/template_3_2.session";
  ASSERT_TRUE(ko_test::CreateTemplateSession(source));
  // The status call returns 1 when it could answer, and reports through these flags whether 3.20
  // can be reached and whether a conversion is needed.
  bool supported = false, needed = false;
  ASSERT_EQ(f.status(source.c_str(), kOrca, 3, 20, &supported, &needed), 1) << f.LastError().second;
  // Every step is built in: a "no" here is a regression, never a reason to skip.
  ASSERT_TRUE(supported);
  ASSERT_TRUE(needed);

  // Kept to prove the conversion reads the source without changing a byte.
  const std::string before = ko_test::ReadFileBytes(source);
  const std::string up = dir + "/up.session";
  ASSERT_EQ(f.convert(source.c_str(), up.c_str(), kOrca, 3, 20), 1) << f.LastError().second;
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
  EXPECT_EQ(QueryText(up, "SELECT schema_version_major || '.' || schema_version_minor || '.' || "
                          "schema_version_revision || '.' || schema_version_patch FROM info"),
            "3.20.0.6");
  EXPECT_EQ(QueryText(up, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(up, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(QueryText(up, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "6");
  // The newest history entry, ordered by id descending, must name the full four-part range of the
  // upgrade.
  EXPECT_NE(QueryText(up, "SELECT description FROM file_history ORDER BY id DESC")
                .find("Session upgrade from [3.2.0.0] to [3.20.0.6]"),
            std::string::npos);

  const std::string down = dir + "/down.session";
  // The downward conversion starts from the upgraded file, not the template, so it exercises every
  // step in reverse.
  ASSERT_EQ(f.convert(up.c_str(), down.c_str(), kOrca, 3, 2), 1) << f.LastError().second;
  EXPECT_EQ(QueryText(down, "SELECT schema_version_major || '.' || schema_version_minor FROM info"),
            "3.2");
  EXPECT_EQ(QueryText(down, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(down, "PRAGMA foreign_key_check"), "");
  // Nine triggers back at 3.2, where 3.20 had six.
  EXPECT_EQ(QueryText(down, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "9");
}

}  // namespace
