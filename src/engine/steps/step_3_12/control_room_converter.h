// The control-room group of schema 3.12: cluster type 23 'CtrlRoomGrp' and
// the config rows of track types 22 and 23.
#pragma once

#include "common/sql_utils.h"
#include "engine/session/session_types.h"

namespace CONV_3_12 {

class CControlRoomConverter_3_12 {
 public:
  CControlRoomConverter_3_12(mixer_session::SqliteConection& connection, ISessionInfo& session_info);

  // Both refuse a Pavane target (application type 3) with a runtime error.
  bool Upgrade();
  bool Downgrade();

  // The refusal alone, so the step can make it before touching the file.
  static void RefuseUnsupportedTarget(ISessionInfo& session_info, bool upgrade);

 private:
  mixer_session::SqliteConection& connection_;
  ISessionInfo& session_info_;
};

}  // namespace CONV_3_12
