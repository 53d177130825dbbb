// Brings a session with more than 16 input channels to 24 aux buses: the
// configured count becomes 24 and, unless 24 aux chainers exist already, the
// monitor aux chainers Mon 9 to Mon 16 are added with their presets.
#pragma once

#include <string>

#include "common/sql_utils.h"

namespace Converter_3_8 {

// "SELECT IFNULL(MAX(id)+1,0) FROM '<table>'"; -1 without a row.
int GetNextTableId(mixer_session::SqliteConection& connection, const char* table);

// The internal_routes row holding `routes`, found by digest or inserted.
int InsertOrReuseRoutes(mixer_session::SqliteConection& connection, const std::string& routes);

// The plugin_preset row holding `preset`, found by digest or inserted.
int InsertOrReusePreset(mixer_session::SqliteConection& connection, const std::string& preset);

class CAddedMonitors {
 public:
  explicit CAddedMonitors(mixer_session::SqliteConection& connection)
      : connection_(connection), db_(connection.get_db()) {}
  // True, also when nothing had to be added; SQL failures throw.
  bool Run();

 private:
  int GetNumberOfChannels();
  int GetAuxCount_FromConfiguration();
  int GetAuxCount_InPractice();
  void AddMonitor(int aux_index, const int preset_ids[4], int routes_id);

  mixer_session::SqliteConection& connection_;
  sqlite3* db_;
};

}  // namespace Converter_3_8
