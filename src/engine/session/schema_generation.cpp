/*
 * Identifies a session database's layout generation from the columns of its info table. The column
 * count picks a generation, then each name is checked in order against that generation's expected
 * list. The expected lists are function-local statics built on first use and returned by
 * reference. Any other layout throws, and so does a table that gives no columns.
 */
#include "engine/session/schema_generation.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "common/sql_utils.h"

namespace {

const std::vector<std::string>& ColumnsOf(SchemaGeneration generation) {
  static const std::vector<std::string> kOrca = {"id", "application_type", "schema_version_major",
                                                 "schema_version_minor", "session_notes"};
  static const std::vector<std::string> kTiercel = {
      "id",           "format_version_major", "format_version_minor", "application",
      "speed_of_sound", "monitor_level",      "sampling_rate",        "buffer_size",
      "network_buffer_size", "driver_buffer_size", "soe_master_mac", "plugin_preset_format"};
  static const std::vector<std::string> kMixer34 = {
      "id", "application_type", "schema_version_major", "schema_version_minor",
      "schema_version_revision", "schema_version_patch", "session_notes"};
  static const std::vector<std::string> kDataLayer = {
      "id", "application_type", "application_variation", "version_major",
      "version_minor", "version_config", "version_patch", "session_notes"};
  switch (generation) {
    case DB_Tiercel9i: return kTiercel;
    case DB_MIxer34: return kMixer34;
    case DB_MixerDataLayer: return kDataLayer;
    // DB_Orca and any generation without its own list, such as XML_TCXS or eGenerationUnknown, get
    // the five-column list. ReadSchemaGenerationOf passes only the four generations it picks.
    default: return kOrca;
  }
}

}  // namespace

SchemaGeneration ReadSchemaGenerationOf(sqlite3* db) {
  std::vector<std::string> columns;
  mixer_session::get_table_columns(db, "info", columns);
  if (columns.empty())
    throw std::runtime_error(
        "Could not read table 'info' - Please verify DB validity and that it is not locked by "
        "other application");
  // Sessions the legacy library writes at 1.3 add recalled_scene_number
  // after the five columns of the oldest layout; they are of that layout.
  if (columns.size() == 6 && columns[5] == "recalled_scene_number") columns.pop_back();
  SchemaGeneration generation;
  // Example: a six-column table ending in recalled_scene_number is trimmed to five and read as
  // DB_Orca, while any other six columns throw here.
  switch (columns.size()) {
    case 5: generation = DB_Orca; break;
    case 7: generation = DB_MIxer34; break;
    case 8: generation = DB_MixerDataLayer; break;
    case 12: generation = DB_Tiercel9i; break;
    default:
      throw std::runtime_error("Unknown schema generation - unexpected columns count for table 'info'");
  }
  const std::vector<std::string>& expected = ColumnsOf(generation);
  // The count chose the list, so expected[i] stays in range; names must match exactly, case
  // included.
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] != expected[i])
      throw std::runtime_error("Database schema incompatible - column name do not match");
  }
  return generation;
}
