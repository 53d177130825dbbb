// Schema step 3.14.0.1 <-> 3.15.0.3
//
// Upgrade:   the device table's exclusive/orphan/ownership-state columns
//            become one ownership level referring to
//            device_ownership_level_type.
// Downgrade: the level is spread back over the three columns; the type
//            table goes.
#include "engine/steps/step_3_15.h"

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_rebuild.h"

namespace {

// kHigh is recorded by Upgrade and kLow by Downgrade, each through UpdateVersion as the method's
// last statement.
const SchemaVersion kLow(3, 14, 0, 1);
const SchemaVersion kHigh(3, 15, 0, 3);

// ---- Upgrade 3.14 -> 3.15 ---------------------------------------------------

const char kCreateOwnershipLevelType[] =
    "CREATE TABLE device_ownership_level_type ( "
    "id integer NOT NULL PRIMARY KEY, "
    "name varchar(100) NOT NULL )";

// Ids 0 to 9, one statement each. The statements below find levels by name rather than by id, so
// these names must match those used in kSetOwnershipLevel and kSpreadOwnershipLevel character for
// character.
const char* const kOwnershipLevelRows[] = {
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 0, 'Invalid' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 1, 'None' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 2, 'Permanent' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 3, 'Permanent Exclusive' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 4, 'Temporary' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 5, 'Orphan' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 6, 'Orphan Exclusive' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 7, 'About To Be None' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 8, 'By Reflasher' );",
    "INSERT INTO device_ownership_level_type ( id, name) VALUES ( 9, 'By Other Network' );",
};

// The 3.15 device table: is_exclusive, is_orphan and ownership_state give way to ownership_level.
// That column must name a row of device_ownership_level_type, so the type table is filled before
// any row is copied in.
const char kCreateNewDevice[] =
    "CREATE TABLE NEW_device ( "
    "id integer NOT NULL PRIMARY KEY, "
    "device_gender integer NOT NULL, "
    "mac bigint NOT NULL, "
    "io_bank integer NOT NULL, "
    "assign integer, "
    "version text, "
    "description text NOT NULL, "
    "in_channel_count integer NOT NULL, "
    "out_channel_count integer NOT NULL, "
    "max_in_channel_count integer NOT NULL, "
    "max_out_channel_count integer NOT NULL, "
    "owner_uuid text NOT NULL, "
    "ownership_level integer NOT NULL, "
    "is_share_preamp boolean NOT NULL, "
    "CONSTRAINT Idx_device_gender_assign UNIQUE ( device_gender, assign, mac ), "
    "CONSTRAINT Idx_device_mac UNIQUE ( device_gender, mac ), "
    "FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( ownership_level ) REFERENCES device_ownership_level_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// Every device is copied with a fixed owner_uuid and level 1 ('None'); kSetOwnershipLevel then
// overwrites both for the rows it matches. Rows whose ownership_state is -1 match none of its
// level updates and so keep level 1.
const char kCopyIntoNewDevice[] =
    "INSERT INTO NEW_device SELECT id, device_gender, mac, io_bank, assign, version, description, "
    "in_channel_count, out_channel_count, max_in_channel_count, max_out_channel_count, "
    "'00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:', 1, is_share_preamp FROM device";

// Each update reads the old flags from device, so all of them must run before kDropDevice. Rows
// with ownership_state other than -1 are split by (is_exclusive, is_orphan): for example (1,0)
// becomes 'Permanent Exclusive' and (0,1) becomes 'Orphan'. The last statement marks rows with
// ownership_state 1 through owner_uuid, and the downgrade's last statement turns that uuid back
// into ownership_state 1.
const char* const kSetOwnershipLevel[] = {
    "UPDATE NEW_device SET ownership_level=(SELECT id FROM device_ownership_level_type WHERE name='Orphan Exclusive')    WHERE id IN (SELECT id FROM device WHERE ownership_state!=-1 AND is_exclusive=1 AND is_orphan=1)",
    "UPDATE NEW_device SET ownership_level=(SELECT id FROM device_ownership_level_type WHERE name='Permanent Exclusive') WHERE id IN (SELECT id FROM device WHERE ownership_state!=-1 AND is_exclusive=1 AND is_orphan=0)",
    "UPDATE NEW_device SET ownership_level=(SELECT id FROM device_ownership_level_type WHERE name='Orphan')              WHERE id IN (SELECT id FROM device WHERE ownership_state!=-1 AND is_exclusive=0 AND is_orphan=1)",
    "UPDATE NEW_device SET ownership_level=(SELECT id FROM device_ownership_level_type WHERE name='Permanent')           WHERE id IN (SELECT id FROM device WHERE ownership_state!=-1 AND is_exclusive=0 AND is_orphan=0)",
    "UPDATE NEW_device SET owner_uuid='11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:00:' WHERE id IN (SELECT id FROM device WHERE ownership_state=1)",
};

// Both directions use this. Dropping device also removes its indexes, which is why both methods
// create the two indexes again afterwards.
const char kDropDevice[] = "DROP  TABLE device";
// IF NOT EXISTS keeps these statements from failing when the index is already present.
const char kCreateDeviceIndex[] = "CREATE INDEX IF NOT EXISTS idx_device ON device ( device_gender );";
const char kCreateDeviceIndex0[] = "CREATE INDEX IF NOT EXISTS idx_device_0 ON device ( io_bank );";

// ---- Downgrade 3.15 -> 3.14 -------------------------------------------------

const char kCreateOldDevice[] =
    "CREATE TABLE OLD_device ( "
    "id integer NOT NULL PRIMARY KEY, "
    "device_gender integer NOT NULL, "
    "mac bigint NOT NULL, "
    "io_bank integer NOT NULL, "
    "assign integer, "
    "version text, "
    "description text NOT NULL, "
    "in_channel_count integer NOT NULL, "
    "out_channel_count integer NOT NULL, "
    "max_in_channel_count integer NOT NULL, "
    "max_out_channel_count integer NOT NULL, "
    "is_exclusive boolean NOT NULL, "
    "owner_uuid text NOT NULL, "
    "ownership_state integer NOT NULL, "
    "is_orphan boolean NOT NULL, "
    "is_share_preamp boolean NOT NULL, "
    "CONSTRAINT Idx_device_gender_assign UNIQUE ( device_gender, assign, mac ), "
    "CONSTRAINT Idx_device_mac UNIQUE ( device_gender, mac ), "
    "FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

const char kCopyIntoOldDevice[] =
    "INSERT INTO OLD_device SELECT id, device_gender, mac, io_bank, assign, version, description, "
    "in_channel_count, out_channel_count, max_in_channel_count, max_out_channel_count, "
    "1, owner_uuid, 0, 0, is_share_preamp FROM device";

// The level subqueries may name several levels, so membership is tested with
// IN: "=" would only look at the first of them.
const char* const kSpreadOwnershipLevel[] = {
    "UPDATE OLD_device SET is_exclusive=0                WHERE id IN (SELECT id FROM device WHERE ownership_level IN (SELECT id FROM device_ownership_level_type WHERE name='Permanent'))",
    "UPDATE OLD_device SET is_exclusive=0, is_orphan=1   WHERE id IN (SELECT id FROM device WHERE ownership_level IN (SELECT id FROM device_ownership_level_type WHERE name='Orphan'))",
    "UPDATE OLD_device SET is_orphan=1                   WHERE id IN (SELECT id FROM device WHERE ownership_level IN (SELECT id FROM device_ownership_level_type WHERE name='Temporary' OR name='Orphan Exclusive'))",
    "UPDATE OLD_device SET ownership_state=-1            WHERE id IN (SELECT id FROM device WHERE ownership_level IN (SELECT id FROM device_ownership_level_type WHERE name='Invalid' OR name='None'))",
    "UPDATE OLD_device SET ownership_state=1             WHERE id IN (SELECT id FROM device WHERE ownership_level IN (SELECT id FROM device_ownership_level_type WHERE name='By Other Network') OR owner_uuid='11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:00:')",
};

const char kRenameOldDevice[] = "ALTER TABLE OLD_device RENAME TO device";
const char kDropOwnershipLevelType[] = "DROP TABLE device_ownership_level_type";

}  // namespace

// Holds nothing of its own; the connection and session info go to CConverterBase.
CConverter_3_15::CConverter_3_15(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_15::GetVersions() { return {kLow, kHigh}; }

// The step's work runs inside RunStepFrame; neither direction of this step uses the frame it is
// given.
void CConverter_3_15::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) { Upgrade_3_14_to_3_15(); });
}

void CConverter_3_15::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) { Downgrade_3_15_to_3_14(); });
}

void CConverter_3_15::Upgrade_3_14_to_3_15() {
  sqlite3* db = this->db();
  // The type table and its ten rows come first, because the NEW_device foreign key and the level
  // subqueries both refer to it.
  mixer_session::exec_statement(db, kCreateOwnershipLevelType);
  for (const char* row : kOwnershipLevelRows) mixer_session::exec_statement(db, row);
  // TableRebuild is given the create statement and both table names. Its Finish is called only
  // after the old device table has been dropped, which is when the name device becomes free again.
  TableRebuild device(db, kCreateNewDevice, "NEW_device", "device");
  mixer_session::exec_statement(db, kCopyIntoNewDevice);
  // These must run before kDropDevice, since their subqueries read flags that exist only in the
  // old table.
  for (const char* sql : kSetOwnershipLevel) mixer_session::exec_statement(db, sql);
  mixer_session::exec_statement(db, kDropDevice);
  device.Finish();
  // Recreated on the rebuilt table, because the drop removed the old indexes.
  mixer_session::exec_statement(db, kCreateDeviceIndex);
  mixer_session::exec_statement(db, kCreateDeviceIndex0);
  UpdateVersion(kHigh, DB_MIxer34);
}

// Does the reverse without TableRebuild: OLD_device is created, filled and updated, then device is
// dropped and OLD_device is renamed in its place.
void CConverter_3_15::Downgrade_3_15_to_3_14() {
  sqlite3* db = this->db();
  mixer_session::exec_statement(db, kCreateOldDevice);
  // Every row starts as is_exclusive 1, ownership_state 0, is_orphan 0, which is what 'Permanent
  // Exclusive' maps to. Levels that kSpreadOwnershipLevel does not name, such as 'About To Be
  // None' or 'By Reflasher', keep these defaults.
  mixer_session::exec_statement(db, kCopyIntoOldDevice);
  // Worked example: a device at 'Orphan Exclusive' keeps is_exclusive 1 and gets is_orphan 1; a
  // device at 'None' keeps both flag defaults and gets ownership_state -1. These updates read
  // ownership_level from device, so they run before the drop.
  for (const char* sql : kSpreadOwnershipLevel) mixer_session::exec_statement(db, sql);
  mixer_session::exec_statement(db, kDropDevice);
  mixer_session::exec_statement(db, kRenameOldDevice);
  mixer_session::exec_statement(db, kCreateDeviceIndex);
  mixer_session::exec_statement(db, kCreateDeviceIndex0);
  // Dropped last, once no device table refers to it any more.
  mixer_session::exec_statement(db, kDropOwnershipLevelType);
  UpdateVersion(kLow, DB_MIxer34);
}

// The 16 here matches GetChainIndex.
KO_REGISTER_STEP(CConverter_3_15, 16);
