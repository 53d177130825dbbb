// The legacy step: sessions of schema 1.3 and 2.0 to 2.17 are converted to
// and from 2.18 by the separate legacy library, which works on files rather
// than on the manager's connection.
#pragma once

#include <string>

#include "engine/steps/converter_base.h"

class CGimbal_2_18 : public CConverterBase {
 public:
  CGimbal_2_18(mixer_session::SqliteConection* connection, ISessionInfo* session_info);
  ~CGimbal_2_18() override;

  int GetChainIndex() override { return 0; }
  int GetRequiredAppType() override { return 1; }
  StepVersions GetVersions() override;
  // The library copies the source to the target path and converts it to 2.18.
  void Upgrade() override;
  // The library converts the target in place to the requested version.
  void Downgrade() override;

 private:
  std::string source_path_;
  std::string target_path_;
  SchemaVersion target_version_;
};
