// The two direction bodies of step 3.1, run inside the step frame.
#pragma once

#include "common/sql_utils.h"

namespace step_3_1 {

void UpgradeBody(mixer_session::SqliteConection& connection);
// recall_safe_hot_plugins is dropped only where a session still has it.
void DowngradeBody(mixer_session::SqliteConection& connection, bool has_recall_safe_hot_plugins);

}  // namespace step_3_1
