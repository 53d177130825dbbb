// Base of every conversion step. The manager sees a step only through these
// virtual operations; it lends each step its connection and itself as
// ISessionInfo (both borrowed, never owned by the step).
#pragma once

#include "common/sql_utils.h"
#include "engine/session/session_types.h"

// The two versions a step converts between.
struct StepVersions {
  SchemaVersion low;
  SchemaVersion high;
};

class CConverterBase {
 public:
  CConverterBase(mixer_session::SqliteConection* connection, ISessionInfo* session_info);
  virtual ~CConverterBase();
  CConverterBase(const CConverterBase&) = delete;
  CConverterBase& operator=(const CConverterBase&) = delete;

  // Position in the chain: legacy step 0, rack-to-mixer step 1, step 3.N is N+1.
  virtual int GetChainIndex() = 0;
  // 1 for the legacy step, 3.1 and 3.2; 2 for the rack-to-mixer step; 0 else.
  virtual int GetRequiredAppType() = 0;
  virtual StepVersions GetVersions() = 0;
  virtual void Upgrade() = 0;
  virtual void Downgrade() = 0;
  virtual int GetProgressWeight();
  // Upgrade() when `upgrade`, else Downgrade().
  virtual void Convert(bool upgrade);
  // Drops view_daw, view_iobox and view_tss (they must exist).
  virtual void DropViews();
  virtual void CreateViews();

  // Writes `version` into the row of `info` with id 0, in the layout of
  // `generation` (0, 3 or 4); other generations throw.
  void UpdateVersion(const SchemaVersion& version, int generation);
  void CreateRefCountIndexes();
  bool TableExists(const char* name);

  mixer_session::SqliteConection* GetConnection() const { return connection_; }
  ISessionInfo* GetSessionInfo() const { return session_info_; }

 protected:
  sqlite3* db() const { return connection_->get_db(); }

  mixer_session::SqliteConection* connection_;
  ISessionInfo* session_info_;
};
