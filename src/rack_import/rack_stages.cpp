/*
 * Holds one factory pointer for each temporary rack stage in function-local statics, null until
 * registered. A later registration replaces an earlier one, and the getters return whatever is
 * held when they are called.
 */
#include "rack_import/rack_stages.h"

namespace TCPRD9i {

namespace {
TcxsImportFactory& TcxsSlot() {
  static TcxsImportFactory factory = nullptr;
  return factory;
}
RackUpgradeFactory& UpgradeSlot() {
  static RackUpgradeFactory factory = nullptr;
  return factory;
}
}  // namespace

bool RegisterTcxsImportStage(TcxsImportFactory factory) {
  TcxsSlot() = factory;
  return true;
}

bool RegisterRackUpgradeStage(RackUpgradeFactory factory) {
  UpgradeSlot() = factory;
  return true;
}

TcxsImportFactory GetTcxsImportStage() { return TcxsSlot(); }
RackUpgradeFactory GetRackUpgradeStage() { return UpgradeSlot(); }

}  // namespace TCPRD9i
