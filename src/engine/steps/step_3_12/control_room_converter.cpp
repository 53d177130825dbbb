/*
 * Adds and removes the control-room group of schema 3.12 on the connection's database. Each
 * direction first checks the session's target application type and throws before running any
 * statement when the target is Pavane. Otherwise it runs its fixed statement list in order and
 * returns true. Any failure is left to exec_statement.
 */
#include "engine/steps/step_3_12/control_room_converter.h"

#include <stdexcept>

namespace CONV_3_12 {
namespace {

const char kUpgradeRefused[] =
    "CONV_3_12::CControlRoomConverter_3_12::Upgrade() - Pavane application data conversion is "
    "not supported";
const char kDowngradeRefused[] =
    "CONV_3_12::CControlRoomConverter_3_12::Downgrade() - Pavane application data conversion is "
    "not supported";

// ---- Upgrade 3.11 -> 3.12 ---------------------------------------------------
const char* const kAddControlRoom[] = {
    "INSERT INTO cluster_type ( id, name) VALUES (23,'CtrlRoomGrp')",
    "INSERT INTO config_info (track_type, num_tracks) VALUES ( 22, 0) ON CONFLICT(track_type) DO "
    "UPDATE SET num_tracks=0",
    "INSERT INTO config_info (track_type, num_tracks) VALUES ( 23, 0) ON CONFLICT(track_type) DO "
    "UPDATE SET num_tracks=0",
};

// ---- Downgrade 3.12 -> 3.11 -------------------------------------------------
const char* const kRemoveControlRoom[] = {
    "DELETE FROM cluster_type WHERE id=23",
    "DELETE FROM config_info WHERE track_type=23",
    "DELETE FROM config_info WHERE track_type=22",
};

}  // namespace

CControlRoomConverter_3_12::CControlRoomConverter_3_12(mixer_session::SqliteConection& connection,
                                                       ISessionInfo& session_info)
    : connection_(connection), session_info_(session_info) {}

// Needs only the session info, so a step can run the same check before it touches the database.
// Upgrade and Downgrade also call it first.
void CControlRoomConverter_3_12::RefuseUnsupportedTarget(ISessionInfo& session_info, bool upgrade) {
  if (session_info.GetTargetApplicationType() == ePavaneAppType)
    throw std::runtime_error(upgrade ? kUpgradeRefused : kDowngradeRefused);
}

bool CControlRoomConverter_3_12::Upgrade() {
  RefuseUnsupportedTarget(session_info_, true);
  // The ON CONFLICT clauses make track types 22 and 23 end at 0 tracks whether or not their rows
  // already exist. The cluster_type insert has no such clause.
  for (const char* sql : kAddControlRoom) mixer_session::exec_statement(connection_.get_db(), sql);
  return true;
}

bool CControlRoomConverter_3_12::Downgrade() {
  RefuseUnsupportedTarget(session_info_, false);
  // Removes the cluster type first, then the two config rows.
  for (const char* sql : kRemoveControlRoom) mixer_session::exec_statement(connection_.get_db(), sql);
  return true;
}

}  // namespace CONV_3_12
