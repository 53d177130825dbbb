// Migration 3.4.0.0 -> 3.5.0.0 and back.
//
// Upgrade:   rack sessions (target type 2) get the fifteen factory rows of
//            recall_safe_routing in place of whatever they held.
// Downgrade: a console of 24 aux buses is cut back to 16. The deletes rely on
//            ON DELETE CASCADE, so this direction runs with foreign keys on.
#include "engine/steps/step_3_5.h"

#include <stdexcept>

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {

const SchemaVersion kLow(3, 4, 0, 0);
const SchemaVersion kHigh(3, 5, 0, 0);

// ---- Upgrade 3.4 -> 3.5 -----------------------------------------------------
constexpr const char* kDeleteRecallSafeRouting = "DELETE FROM recall_safe_routing";
constexpr const char* kInsertRecallSafeRouting =
    "INSERT INTO recall_safe_routing \n"
    "(id, src_track_type, src_track_type_index, dst_track_type, dst_track_type_index) VALUES\n"
    "(:_id, :src_track_type, :src_track_type_index, :dst_track_type, :dst_track_type_index)";

struct RecallSafeRoute {
  int id, src_track_type, src_track_type_index, dst_track_type, dst_track_type_index;
};
constexpr RecallSafeRoute kFactoryRoutes[] = {
    {1, 0, -1, 2, -1},   {2, 0, -1, 1, -1},   {3, 0, -1, 6, -1},  {4, 0, -1, 3, -1},
    {5, 2, -1, 2, -1},   {6, 2, -1, 6, -1},   {7, 2, -1, 3, -1},  {8, 1, -1, 2, -1},
    {9, 1, -1, 6, -1},   {10, 1, -1, 3, -1},  {11, 3, -1, 6, -1}, {12, 4, -1, 6, -1},
    {13, 5, -1, 6, -1},  {14, -1, -1, 12, -1}, {15, -1, -1, 13, -1},
};

// ---- Downgrade 3.5 -> 3.4 ---------------------------------------------------
constexpr const char* kSelectAuxCount = "SELECT num_tracks FROM config_info WHERE track_type=2";
constexpr const char* kDeleteExtraAuxPlugs =
    "DELETE FROM plug WHERE chainer_id IN( SELECT id FROM chainer WHERE cluster_type=2 AND "
    "cluster_type_index>15)";
constexpr const char* kDeleteExtraAuxChainers =
    "DELETE FROM chainer WHERE cluster_type=2 AND cluster_type_index>15";
constexpr const char* kSetAuxCount16 = "UPDATE config_info SET num_tracks=16 WHERE track_type=2";
// The frame of this direction leaves foreign keys alone; a connection that
// had them off (however it got so) would silently skip the cascades.
constexpr const char* kForeignKeysOn = "PRAGMA foreign_keys=ON";

}  // namespace

CConverter_3_5::CConverter_3_5(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_5::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_5::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    if (session_info_->GetTargetApplicationType() == eTiercelAppType) {
      mixer_session::exec_statement(db(), kDeleteRecallSafeRouting);
      for (const RecallSafeRoute& r : kFactoryRoutes) {
        mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db(), kInsertRecallSafeRouting);
        stmt->bind_int(1, r.id);
        stmt->bind_int(2, r.src_track_type);
        stmt->bind_int(3, r.src_track_type_index);
        stmt->bind_int(4, r.dst_track_type);
        stmt->bind_int(5, r.dst_track_type_index);
        stmt->step_done();
        stmt->reset();
      }
    }
    UpdateVersion(kHigh, DB_MIxer34);
  });
}

int CConverter_3_5::GetCurrentNumberOfAuxChainers() {
  int count = 0;
  if (!mixer_session::select_int(db(), kSelectAuxCount, &count))
    throw std::runtime_error(
        "CConverter_3_5::GetCurrentNumberOfAuxChainers() - Unexpected SQL error");
  return count;
}

void CConverter_3_5::Downgrade() {
  mixer_session::exec_statement(db(), kForeignKeysOn);
  RunStepFrame(
      *this,
      [&](StepFrame&) {
        if (GetCurrentNumberOfAuxChainers() == 24) {
          mixer_session::exec_statement(db(), kDeleteExtraAuxPlugs);
          mixer_session::exec_statement(db(), kDeleteExtraAuxChainers);
          mixer_session::exec_statement(db(), kSetAuxCount16);
        }
        UpdateVersion(kLow, DB_MIxer34);
      },
      StepFrame::kForeignKeysKept);
}

KO_REGISTER_STEP(CConverter_3_5, 6);
