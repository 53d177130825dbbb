// The stages that bring a rack session to a rack database 1.5 in a temporary
// file (tcxs import, 1.x-to-1.5 upgrade). Each registers a factory from its
// own file; a build without one refuses such sources before touching a file.
#pragma once

#include "rack_import/conversion_task.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tc_session {
class TcxsFile;
}

namespace TCPRD9i {

// A stage whose result is a rack database 1.5 in a temporary file, deleted
// when the stage is destroyed. The file is a working file beside the
// conversion's destination (common/working_files.h), so that what a killed
// conversion leaves is found and removed by the next one onto that target.
struct TemporaryRackStage : ConversionTask {
  virtual std::string rack_database_path() const = 0;
};

// The tcxs file is borrowed: it outlives the stage.
using TcxsImportFactory = std::unique_ptr<TemporaryRackStage> (*)(const tc_session::TcxsFile& tcxs,
                                                                  const std::string& beside);
using RackUpgradeFactory = std::unique_ptr<TemporaryRackStage> (*)(const std::string& rack_path,
                                                                   int32_t minor_version,
                                                                   const std::string& beside);

// Both return true, so they can initialise a static.
bool RegisterTcxsImportStage(TcxsImportFactory factory);
bool RegisterRackUpgradeStage(RackUpgradeFactory factory);

// Null when this build has no such stage.
TcxsImportFactory GetTcxsImportStage();
RackUpgradeFactory GetRackUpgradeStage();

}  // namespace TCPRD9i
