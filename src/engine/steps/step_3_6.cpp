// Migration 3.5.0.0 -> 3.6.0.0 and back.
//
// Upgrade:   one route per output index and channel survives, and the routes
//            into the outputs (cluster type 11) lose their source fields.
// Downgrade: those fields are rebuilt from parameter 379 of the source
//            chainer's chain preset (rack sessions get one fixed source).
#include "engine/steps/step_3_6.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/presets/chain_preset_2_18.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {

// This is the pair GetVersions returns. Upgrade stamps kHigh and Downgrade stamps kLow, both
// inside the step frame.
const SchemaVersion kLow(3, 5, 0, 0);
const SchemaVersion kHigh(3, 6, 0, 0);

// Both directions touch only routes whose dst_cluster_type is 11. The downgrade also skips routes
// whose source cluster type is 10.
constexpr int kOutputsClusterType = 11;
constexpr int kInputsClusterType = 10;
// Only the first parameter with this id in the source chainer's preset is read. Any later
// duplicate is ignored.
constexpr int kSourceParameterId = 379;

// ---- Upgrade 3.5 -> 3.6 -----------------------------------------------------
constexpr const char* kDeleteDoubledOutputRoutes =
    "DELETE FROM routes WHERE dst_cluster_type = 11 AND id NOT IN (    SELECT id FROM routes    "
    "WHERE dst_cluster_type = 11    GROUP BY dst_cluster_type_index, dst_channel_index ); ";
// This runs after the duplicate delete, so each surviving route into the outputs ends with -1 in
// all three source fields.
constexpr const char* kClearOutputRouteSources =
    "UPDATE routes SET src_asgn_type = -1, src_control_id = -1, src_section_type = -1    "
    "WHERE dst_cluster_type == 11;";

// ---- Downgrade 3.6 -> 3.5 ---------------------------------------------------
constexpr const char* kSelectOutputRoutes =
    "SELECT id, src_cluster_type, src_cluster_type_index FROM routes  "
    "WHERE dst_cluster_type==%d AND src_cluster_type!=%d";
// Finds the preset text of the slot -1 plug of the chainer with the given cluster type and index,
// taken from snapshots whose id is above -2. The caller reads only the first row.
constexpr const char* kSelectSourcePreset =
    "SELECT  preset FROM plugin_preset WHERE   id IN (    SELECT preset_id FROM snapshot_plugin "
    "    WHERE  (-2 < snapshot_id) AND plug_id IN     (        SELECT id FROM plug         "
    "WHERE slot==-1 AND chainer_id IN         (            SELECT id FROM chainer WHERE "
    "cluster_type==%d AND cluster_type_index=%d         )    ))";
constexpr const char* kUpdateRouteSource =
    "UPDATE routes SET src_section_type=%d, src_control_id=%d, src_asgn_type=%d WHERE id=%d";

// Holds one route read up front, before any route is updated.
struct OutputRoute {
  int id, src_cluster_type, src_cluster_type_index;
};

// Fills up to four ints into fmt. snprintf ignores the extra arguments when fmt names fewer, and
// text longer than 511 characters is cut off.
std::string Format(const char* fmt, int a, int b, int c = 0, int d = 0) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt, a, b, c, d);
  return buffer;
}

// A NULL column reads as -1 instead of the 0 that column_int would give.
int ColumnIntOr(const mixer_session::SqlStmtPtr& stmt, int index) {
  return stmt->column_type(index) == SQLITE_NULL ? -1 : stmt->column_int(index);
}

// kNoSource is the "any other" row; kRackSource is what every route gets when the source session
// is a rack session.
constexpr OutputRouteSource kNoSource = {-1, -1, -1};
constexpr OutputRouteSource kRackSource = {7, 0, 1};
// Indexed by the parameter value truncated to 0 through 4.
constexpr OutputRouteSource kSourceTable[] = {
    {0, 8, 1},    // 0
    {7, 0, 0},    // 1
    {7, 0, 1},    // 2
    {7, 2, 1},    // 3
    {16, -1, 1},  // 4
};

}  // namespace

// Example: 3.7 truncates to 3 and gives {7, 2, 1}. -1.5 passes the range check, truncates to -1
// and gives kNoSource. 5.0 fails the range check.
OutputRouteSource SourceFromParameter379(double value) {
  // Only values that truncate into the table's range are converted; this also
  // keeps NaN, infinities and huge values away from the int conversion.
  if (!std::isfinite(value) || value <= -2.0 || value >= 5.0) return kNoSource;
  const int index = static_cast<int>(value);  // toward zero
  if (index < 0) return kNoSource;            // -1 and "any other" agree
  return kSourceTable[index];
}

CConverter_3_6::CConverter_3_6(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_6::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_6::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    mixer_session::exec_statement(db(), kDeleteDoubledOutputRoutes);
    mixer_session::exec_statement(db(), kClearOutputRouteSources);
    UpdateVersion(kHigh, DB_MIxer34);
  });
}

void CConverter_3_6::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    // All matching routes are collected first, and the reading statement is closed at the end of
    // its block. That way no update runs while the read of the same table is still open.
    std::vector<OutputRoute> routes;
    {
      mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(
          db(), Format(kSelectOutputRoutes, kOutputsClusterType, kInputsClusterType));
      while (stmt->step_raw())
        routes.push_back({ColumnIntOr(stmt, 0), ColumnIntOr(stmt, 1), ColumnIntOr(stmt, 2)});
    }
    // An app_type of -1 means the type is derived from app_id instead.
    const ConversionRequest* request = session_info_->GetConversionRequest();
    const bool rack_source =
        (request->source.app_type != -1 ? request->source.app_type
                                        : ApplicationTypeFromId(request->source.app_id)) ==
        eTiercelAppType;

    for (const OutputRoute& route : routes) {
      // Stays kNoSource when no preset row is found, the preset fails to load, or parameter 379 is
      // absent or has no value. In each case the route's fields are written as -1.
      OutputRouteSource source = kNoSource;
      if (rack_source) {
        source = kRackSource;
      } else {
        std::string text;
        {
          mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(
              db(), Format(kSelectSourcePreset, route.src_cluster_type, route.src_cluster_type_index));
          if (stmt->step_raw()) text = stmt->column_text(0);
        }
        PresetConverter::CChainerPreset_3_6 preset(route.src_cluster_type);
        if (preset.LoadFromXML(text) == 0) {
          for (const PresetConverter::PresetParameter& parameter : preset.setup.parameters) {
            if (parameter.id != kSourceParameterId) continue;
            if (parameter.has_value) source = SourceFromParameter379(parameter.value);
            break;
          }
        }
      }
      // Every collected route gets an update, including when its source is kNoSource.
      mixer_session::exec_statement(
          db(), Format(kUpdateRouteSource, source.section_type, source.control_id,
                       source.asgn_type, route.id));
    }
    UpdateVersion(kLow, DB_MIxer34);
  });
}

// Registered at 7, the same position GetChainIndex returns.
KO_REGISTER_STEP(CConverter_3_6, 7);
