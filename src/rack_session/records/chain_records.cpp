#include "rack_session/records/chain_records.h"

namespace tc_session {

void WSChainer::clear() {
  name.clear();
  preset.clear();
  plugs.clear();
}

}  // namespace tc_session
