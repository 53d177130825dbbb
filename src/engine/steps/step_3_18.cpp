// Schema step 3.17.0.0 <-> 3.18.0.1
//
// Upgrade:   table tss_processing_group (Main, Group-1 to Group-3); every
//            chainer gets tss_processing_group 0 (Main).
// Downgrade: the column and the table go.
#include "engine/steps/step_3_18.h"

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_rebuild.h"
#include "engine/steps/table_forms.h"

namespace {

const SchemaVersion kLow(3, 17, 0, 0);
const SchemaVersion kHigh(3, 18, 0, 1);

// Both directions use this. Each drops the old chainer table only after copying from it.
const char kDropChainer[] = "DROP  TABLE chainer";

// ---- Upgrade 3.17 -> 3.18 ---------------------------------------------------

const char kCreateProcessingGroup[] =
    "CREATE TABLE tss_processing_group ( "
    "id integer NOT NULL PRIMARY KEY, "
    "name varchar(100) NOT NULL )";

// Ids 0 to 3. The upgrade sets every chainer to 0, so 'Main' must exist before the copy for the
// foreign key to hold.
const char* const kProcessingGroupRows[] = {
    "INSERT INTO tss_processing_group ( id, name) VALUES ( 0, 'Main' );",
    "INSERT INTO tss_processing_group ( id, name) VALUES ( 1, 'Group-1' );",
    "INSERT INTO tss_processing_group ( id, name) VALUES ( 2, 'Group-2' );",
    "INSERT INTO tss_processing_group ( id, name) VALUES ( 3, 'Group-3' );",
};

// The 3.12 columns plus tss_processing_group, which must name a row of tss_processing_group.
const char kCreateNewChainer[] =
    "CREATE TABLE NEW_chainer ( " KO_CHAINER_3_12_COLUMNS
    "tss_processing_group integer NOT NULL DEFAULT 0, " KO_CHAINER_3_12_OBJECT_KEYS ", "
    "FOREIGN KEY ( tss_processing_group ) REFERENCES tss_processing_group( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// The explicit column list pairs each value by name, and the literal 0 puts every chainer in
// 'Main'.
const char kCopyIntoNewChainer[] =
    "INSERT INTO NEW_chainer (obj_id, num_inputs, num_outputs, input_stem_format, output_stem_format, tss_processing_group) "
    "SELECT obj_id, num_inputs, num_outputs, input_stem_format, output_stem_format, 0 FROM chainer";


// ---- Downgrade 3.18 -> 3.17 -------------------------------------------------

// The form step 3.12 writes.
const char kCreateOldChainer[] =
    "CREATE TABLE OLD_chainer ( " KO_CHAINER_3_12_COLUMNS KO_CHAINER_3_12_OBJECT_KEYS " )";

// Has no column list, so it relies on OLD_chainer having exactly these five columns, in this
// order, as KO_CHAINER_3_12_COLUMNS defines them.
const char kCopyIntoOldChainer[] =
    "INSERT INTO OLD_chainer "
    "SELECT obj_id, num_inputs, num_outputs, input_stem_format, output_stem_format FROM chainer";

const char kRenameOldChainer[] = "ALTER TABLE OLD_chainer RENAME TO chainer";

const char kDropProcessingGroup[] = "DROP TABLE tss_processing_group";

}  // namespace

CConverter_3_18::CConverter_3_18(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_18::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_18::Upgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Upgrade_3_17_to_3_18(); });
}

void CConverter_3_18::Downgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Downgrade_3_18_to_3_17(); });
}

void CConverter_3_18::Upgrade_3_17_to_3_18() {
  sqlite3* const db = this->db();
  mixer_session::exec_statement(db, kCreateProcessingGroup);
  for (const char* row : kProcessingGroupRows) mixer_session::exec_statement(db, row);
  // Finish is called after the old chainer table has been dropped, once the name chainer is free.
  TableRebuild chainer(db, kCreateNewChainer, "NEW_chainer", "chainer");
  mixer_session::exec_statement(db, kCopyIntoNewChainer);
  mixer_session::exec_statement(db, kDropChainer);
  chainer.Finish();
  UpdateVersion(kHigh, DB_MIxer34);
}

// Creates, copies, drops and renames, then drops the group table last, once no chainer table
// refers to it.
void CConverter_3_18::Downgrade_3_18_to_3_17() {
  sqlite3* const db = this->db();
  mixer_session::exec_statement(db, kCreateOldChainer);
  mixer_session::exec_statement(db, kCopyIntoOldChainer);
  mixer_session::exec_statement(db, kDropChainer);
  mixer_session::exec_statement(db, kRenameOldChainer);
  mixer_session::exec_statement(db, kDropProcessingGroup);
  UpdateVersion(kLow, DB_MIxer34);
}

// The 19 here matches GetChainIndex.
KO_REGISTER_STEP(CConverter_3_18, 19);
