// Versions, application types, extensions and the generation of `info`.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/sql_utils.h"
#include "engine/session/session_types.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

TEST(SchemaVersion, OrderCompletenessAndTheLegacyLimit) {
  EXPECT_LT(SchemaVersion(3, 12, 0, 1), SchemaVersion(3, 13, 0, 0));
  EXPECT_FALSE(SchemaVersion(2, 18, 0, 0).IsBelowLegacyLimit());
  EXPECT_TRUE(SchemaVersion(2, 17, 99, 99).IsBelowLegacyLimit());
  EXPECT_FALSE(SchemaVersion(1, 3, -1, 0).IsBelowLegacyLimit());  // not complete
  // An unset part compares as the largest value.
  EXPECT_FALSE(SchemaVersion(3, 16, -1, 0).IsComplete());
  EXPECT_GT(SchemaVersion(3, 16, -1, 0), SchemaVersion(3, 16, 99, 99));
  EXPECT_GT(SchemaVersion(3, -1, 0, 0), SchemaVersion(3, 20, 0, 6));
  EXPECT_EQ(SchemaVersion(3, 16, 0, 2), SchemaVersion(3, 16, 0, 2));
  EXPECT_NE(SchemaVersion(3, 16, 0, 2), SchemaVersion(3, 16, 0, 0));
  SchemaVersion v(3, 16, 0, 2);
  // FormatText joins the four parts with points, and unset parts print as -1.
  EXPECT_STREQ(v.FormatText(), "3.16.0.2");
  SchemaVersion unset;
  EXPECT_STREQ(unset.FormatText(), "-1.-1.-1.-1");
}

// Several ids map to each type, compared without regard to case. Anything else, including a
// trailing space or an empty id, throws runtime_error whose text ends with the id in lower case.
TEST(ApplicationType, IdsMapCaseInsensitivelyAndUnknownIdsFail) {
  struct Case {
    const char* id;
    ApplicationType type;
  } cases[] = {
      {"com.korvo.mixer.orca", eOrcaAppType},       {"COM.KORVO.MIXER.ORCA", eOrcaAppType},
      {"com.korvo.mixer.sorrel", eOrcaAppType},     {"com.korvo.mixer.TCTS", eTiercelAppType},
      {"Tiercel Tessera", eTiercelAppType},         {"tiercel native", eTiercelAppType},
      {"com.korvo.mixer.pavane", ePavaneAppType},   {"com.korvo.mixer.corvina", ePavaneAppType},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationTypeFromId(c.id), c.type) << c.id;
  for (const char* bad : {"COM.KORVO.MIXER.ORCA ", "", "orca"}) {
    try {
      ApplicationTypeFromId(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      std::string lower = bad;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(std::string(e.what()), "Unrecognized application type: " + lower);
    }
  }
  SessionDescriptor d;
  d.app_id = "com.korvo.mixer.pavane";
  EXPECT_EQ(d.GetApplicationType(), ePavaneAppType);
  d.app_id = "unknown";  // the cached type stays
  EXPECT_EQ(d.GetApplicationType(), ePavaneAppType);
}

// A default request sets major and minor to -1 and revision and patch to 0. It also sets the
// target application type to -1 and leaves the source path empty.
TEST(ConversionRequest, StartsWithUnsetMajorAndMinor) {
  ConversionRequest r;
  EXPECT_EQ(r.source.version, SchemaVersion(-1, -1, 0, 0));
  EXPECT_EQ(r.target.version, SchemaVersion(-1, -1, 0, 0));
  EXPECT_EQ(r.target.app_type, -1);
  EXPECT_TRUE(r.source.path.empty());
}

// The extension is everything after the last '.' anywhere in the path, lowercased, so a point in a
// folder name yields "x/show". No point, or a point at the end, yields "".
TEST(GetLowerCaseExtension, TextAfterTheLastPointAnywhere) {
  EXPECT_EQ(GetLowerCaseExtension("C:/Sessions/Show.TCXS"), "tcxs");
  EXPECT_EQ(GetLowerCaseExtension("C:/dir.x/show"), "x/show");
  EXPECT_EQ(GetLowerCaseExtension("C:/Sessions/show."), "");
  EXPECT_EQ(GetLowerCaseExtension("C:/Sessions/show"), "");
  EXPECT_EQ(GetLowerCaseExtension(""), "");
}

// The generation follows the exact column names of info, in order and case, with four layouts for
// four generations. Swapping two columns or capitalising "id" is a name mismatch. The oldest
// layout plus recalled_scene_number is still accepted, while any other extra column or a different
// count is an unknown generation. A missing info table is a read failure.
TEST(SchemaGeneration, TheColumnsOfInfoDecide) {
  const std::string dir = ko_test::ScratchDir();
  struct Case {
    const char* sql;
    int generation;  // -1: fails with `text`
    const char* text;
  } cases[] = {
      {"CREATE TABLE info(id, application_type, schema_version_major, schema_version_minor, "
       "session_notes);", DB_Orca, ""},
      {"CREATE TABLE info(id, application_type, schema_version_major, schema_version_minor, "
       "schema_version_revision, schema_version_patch, session_notes);", DB_MIxer34, ""},
      {"CREATE TABLE info(id, application_type, application_variation, version_major, "
       "version_minor, version_config, version_patch, session_notes);", DB_MixerDataLayer, ""},
      {"CREATE TABLE info(id, format_version_major, format_version_minor, application, "
       "speed_of_sound, monitor_level, sampling_rate, buffer_size, network_buffer_size, "
       "driver_buffer_size, soe_master_mac, plugin_preset_format);", DB_Tiercel9i, ""},
      {"CREATE TABLE info(id, application_type, schema_version_minor, schema_version_major, "
       "session_notes);", -1, "Database schema incompatible - column name do not match"},
      {"CREATE TABLE info(ID, application_type, schema_version_major, schema_version_minor, "
       "session_notes);", -1, "Database schema incompatible - column name do not match"},
      // Legacy 1.3 sessions carry one more column after the oldest layout.
      {"CREATE TABLE info(id, application_type, schema_version_major, schema_version_minor, "
       "session_notes, recalled_scene_number);", DB_Orca, ""},
      {"CREATE TABLE info(id, application_type, schema_version_major, schema_version_minor, "
       "session_notes, other);", -1,
       "Unknown schema generation - unexpected columns count for table 'info'"},
      {"CREATE TABLE info(a, b, c, d);", -1,
       "Unknown schema generation - unexpected columns count for table 'info'"},
      {"CREATE TABLE other(a);", -1,
       "Could not read table 'info' - Please verify DB validity and that it is not locked by "
       "other application"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Every case reuses g.db, and the last case expects no info table, which holds only if each
    // case starts from a file holding just its own table.
    const std::string path = dir + "/g.db";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(path, c.sql));
    mixer_session::SqliteConection conn;
    conn.open_db_read_only(path.c_str());
    if (c.generation >= 0) {
      EXPECT_EQ(ReadSchemaGenerationOf(conn.get_db()), c.generation);
    } else {
      try {
        ReadSchemaGenerationOf(conn.get_db());
        ADD_FAILURE();
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.text);
      }
    }
  }
}

}  // namespace
