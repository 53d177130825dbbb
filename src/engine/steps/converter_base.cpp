/*
 * Shared machinery for conversion steps: each step holds a borrowed SQLite connection and session
 * info, and Convert dispatches to the subclass's Upgrade or Downgrade. DropViews and CreateViews
 * drop and rebuild the three device views. UpdateVersion rewrites the version row of info in one
 * of three column layouts, and CreateRefCountIndexes adds the ref_count indexes. The SQL helpers
 * all run through the borrowed connection, so it must stay valid while they run.
 */
#include "engine/steps/converter_base.h"

#include <stdexcept>

using mixer_session::exec_statement;

namespace {

const char kDropViewDaw[] = "DROP VIEW view_daw";
const char kDropViewIobox[] = "DROP VIEW view_iobox";
const char kDropViewTss[] = "DROP VIEW view_tss";

// view_daw and view_iobox inner-join device to its per-kind table on id and keep only rows whose
// device_gender matches, so a device with no row in that per-kind table does not appear in the
// view.
const char kCreateViewDaw[] =
    "CREATE VIEW view_daw AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, "
    "device.io_bank AS io_bank, device.version AS version, device.description AS description, "
    "device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, "
    "device.max_in_channel_count AS max_in_channel_count, "
    "device.max_out_channel_count AS max_out_channel_count, device_daw.hostname AS hostname "
    "FROM    device, device_daw WHERE device.device_gender == 1 AND device.id == device_daw.id";

const char kCreateViewIobox[] =
    "CREATE VIEW view_iobox AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, "
    "device.io_bank AS io_bank, device.version AS version, device.description AS description, "
    "device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, "
    "device.max_in_channel_count AS max_in_channel_count, "
    "device.max_out_channel_count AS max_out_channel_count, "
    "device_iobox.boot_version AS boot_version, device_iobox.device_id AS device_id, "
    "device_iobox.vendor_id AS vendor_id, device_iobox.emulation_mode AS emulation_mode, "
    "device_iobox.midi_capable AS midi_capable, device_iobox.assigned_to_midi AS assigned_to_midi "
    "FROM    device, device_iobox WHERE device.device_gender == 0 AND device.id == device_iobox.id";

// view_tss finds its gender by the name 'TSS' rather than by id, so it picks the right rows
// whichever id carries that name; step 3.1 moves the name from id 2 to id 3.
const char kCreateViewTss[] =
    "CREATE VIEW view_tss AS SELECT device.id AS id, device.assign AS assign, device.mac AS mac, "
    "device.version AS version, device.description AS description, "
    "device.in_channel_count AS in_channel_count, device.out_channel_count AS out_channel_count, "
    "device.max_in_channel_count AS max_in_channel_count, "
    "device.max_out_channel_count AS max_out_channel_count "
    "FROM    device WHERE device.device_gender IN (SELECT id FROM device_gender WHERE name='TSS')";

const char kUpdateVersionOrca[] =
    "UPDATE info SET schema_version_major = :in_major, schema_version_minor = :in_minor WHERE id = 0";
const char kUpdateVersionMixer34[] =
    "UPDATE info SET schema_version_major = :in_major, schema_version_minor = :in_minor, "
    "schema_version_revision = :in_revision, schema_version_patch = :in_patch WHERE id = 0";
const char kUpdateVersionDataLayer[] =
    "UPDATE info SET version_major = :in_major, version_minor = :in_minor, "
    "version_revision = :in_revision, version_patch = :in_patch WHERE id = 0";

}  // namespace

CConverterBase::CConverterBase(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : connection_(connection), session_info_(session_info) {}

CConverterBase::~CConverterBase() = default;

int CConverterBase::GetProgressWeight() { return 1; }

void CConverterBase::Convert(bool upgrade) {
  if (upgrade)
    Upgrade();
  else
    Downgrade();
}

void CConverterBase::DropViews() {
  exec_statement(db(), kDropViewDaw);
  exec_statement(db(), kDropViewIobox);
  exec_statement(db(), kDropViewTss);
}

void CConverterBase::CreateViews() {
  exec_statement(db(), kCreateViewDaw);
  exec_statement(db(), kCreateViewIobox);
  exec_statement(db(), kCreateViewTss);
}

void CConverterBase::UpdateVersion(const SchemaVersion& version, int generation) {
  const char* sql = nullptr;
  bool four_parts = true;
  switch (generation) {
    case DB_Orca: sql = kUpdateVersionOrca; four_parts = false; break;
    case DB_MIxer34: sql = kUpdateVersionMixer34; break;
    case DB_MixerDataLayer: sql = kUpdateVersionDataLayer; break;
    // Throws before any statement is prepared, leaving info untouched.
    default: throw std::runtime_error("CConverterBase::UpdateVersion() - Unsupported version");
  }
  mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db(), sql);
  stmt->bind_int(1, version.major);
  stmt->bind_int(2, version.minor);
  if (four_parts) {
    stmt->bind_int(3, version.revision);
    stmt->bind_int(4, version.patch);
  }
  stmt->step_done();
  stmt->reset();
}

// IF NOT EXISTS turns each statement into a no-op when its index is already there, so this may run
// on a session that has them.
void CConverterBase::CreateRefCountIndexes() {
  connection_->exec(
      "CREATE INDEX IF NOT EXISTS idx_internal_routes__ref_count  ON internal_routes(ref_count);");
  connection_->exec(
      "CREATE INDEX IF NOT EXISTS idx_iom_chunks__ref_count       ON iom_chunks(ref_count);");
  connection_->exec(
      "CREATE INDEX IF NOT EXISTS idx_plugin_preset__ref_count    ON plugin_preset(ref_count);");
}

bool CConverterBase::TableExists(const char* name) {
  return mixer_session::table_exists(*connection_, name);
}
