// Schema step 3.15.0.3 <-> 3.16.0.2
//
// Upgrade:   channel presets (slot -1) get the chainer type at the
//            chainer-type parameter; latency-group colours become the group's
//            palette index; section 18 joins section 8 in the recall-safe and
//            scope tables; solo mode 2 becomes 1 for Orca; an index.
// Downgrade: the section-18 entries go, palette indexes become colours again,
//            the chainer-type parameter is cleared; then, outside the
//            transaction, the journal mode becomes DELETE.
#include "engine/steps/step_3_16.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/sql_utils.h"
#include "engine/presets/chain_preset_rewrite.h"
#include "engine/presets/preset_table.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_forms.h"

using mixer_session::exec_statement;

namespace {

// kHigh is recorded by the upgrade and kLow by the downgrade, each as the method's last statement.
const SchemaVersion kLow(3, 15, 0, 3);
const SchemaVersion kHigh(3, 16, 0, 2);

// Only the step's own integers are printed into SQL.
std::string FormatSql(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 1024-byte buffer, and vsnprintf truncates any longer output. The templates here,
// filled with six small integers, stay far below that size.
std::string FormatSql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// What the parameter callbacks see of the preset being rewritten.
struct PresetRewriteContext {
  // Set when the context is built; the two callbacks in this file read only the fields after it.
  mixer_session::SqliteConection* connection;
  // Read from the session once per pass. It decides both the parameter position and the value the
  // upgrade writes.
  int target_app_type;
  // Filled for each channel-preset row before its rewrite; -1 also stands for a NULL column in the
  // query result.
  int obj_type = -1;
  int obj_index = -1;
  bool per_chainer = false;  // the new value depends on the chainer, not only its type
};

// Example: target type 2 puts the chainer type at position 147, while types 1 and 3, and any other
// type, use 592.
int ChainerTypeParameterPosition(int target_app_type) { return target_app_type == 2 ? 147 : 592; }

const char kPresetText[] = "SELECT preset FROM plugin_preset WHERE id=:_PresetID";

// The row's preset text, or empty, through kPresetText prepared once for a
// pass.
std::string ReadPresetText(mixer_session::SqlStmt& stmt, int preset_id) {
  // The named parameter is bound by position 1. Resetting after each read lets one prepared
  // statement serve every id of a pass, and an id with no row gives an empty string.
  stmt.bind_int(1, preset_id);
  std::string text = stmt.step_raw() ? stmt.column_text(0) : std::string();
  stmt.reset();
  return text;
}

// ---- Upgrade 3.15 -> 3.16 ---------------------------------------------------

// The distinct (plug, preset) pairs first, read in row order: a few hundred
// rows to join and group, where grouping the join itself sorts a row per
// state.
const char kChannelPresetsByChainer[] =
    "SELECT sp.preset_id AS sp_preset_id, o.obj_type AS obj_type, o.obj_index AS obj_index     FROM "
    "( SELECT DISTINCT plug_id, preset_id FROM snapshot_plugin NOT INDEXED ) AS sp         INNER JOIN plug    p   "
    "ON p.id=sp.plug_id AND p.slot=-1         INNER JOIN object  o   ON o.id=p.chainer_id     GROUP BY "
    "sp_preset_id, obj_type, obj_index;";
// Relinks only the chainers of one type and one index (?3, ?4). Used when the new value depends on
// obj_index.
const char kRelinkChainer[] =
    "UPDATE snapshot_plugin SET preset_id=?1 WHERE  preset_id=?2 AND plug_id IN (    SELECT id FROM "
    "plug WHERE chainer_id IN (        SELECT id FROM object WHERE obj_type=?3 AND obj_index=?4 ));";
// Relinks every chainer of type ?3 at once; this statement has no ?4.
const char kRelinkChainerType[] =
    "UPDATE snapshot_plugin SET preset_id=?1 WHERE  preset_id=?2 AND plug_id IN (    SELECT id FROM "
    "plug WHERE chainer_id IN (        SELECT id FROM object WHERE obj_type=?3 ));";

// Sets each latency group's color to the obj_index of its object among the LatencyGroups cluster
// objects. A group with no such object gets NULL from the subquery.
const char kLatencyColorsToIndexes[] =
    "WITH LatencyGroupColors(id,color) AS (    SELECT id, obj_index FROM object WHERE obj_type IN ( "
    "       SELECT id FROM cluster_type WHERE name='LatencyGroups'    ) ) UPDATE latency_group SET "
    "color=(SELECT color FROM LatencyGroupColors WHERE obj_id=LatencyGroupColors.id)";

// Called with section_type 8 and every other field -1, to find the entry that the section-18 copy
// is based on.
const char kFindRecallSafe[] =
    "SELECT id FROM recall_safe_chainer_param WHERE track_type=%d AND track_type_index=%d AND "
    "section_type=%d AND section_index=%d AND channel_index=%d AND control_id=%d;";
const char kInsertRecallSafe[] =
    "INSERT INTO recall_safe_chainer_param ( track_type, track_type_index, section_type, "
    "section_index, channel_index, control_id)  VALUES (%d, %d, %d, %d, %d, %d )";
// Lists every snapshot that scopes section 8 with all other fields -1.
const char kScopeSnapshots[] =
    "SELECT snapshot_id FROM scope_chainer_param WHERE track_type=%d AND track_type_index=%d AND "
    "section_type=%d AND section_index=%d AND channel_index=%d AND control_id=%d;";
// Mixes printf fields with the SQLite parameter ?1: FormatSql fills the %d fields and leaves ?1 to
// be bound for each snapshot.
const char kInsertScope[] =
    "INSERT INTO scope_chainer_param ( snapshot_id, track_type, track_type_index, section_type, "
    "section_index, channel_index, control_id)  VALUES (?1, %d, %d, %d, %d, %d, %d)";

// Run only when the target application type is 1.
const char kOrcaSoloMode[] = "UPDATE mixer_settings SET solo_mode=1 WHERE solo_mode=2";
using table_forms::kIndexSnapshotPluginSnapshotAndPlug;

// The chainer type a channel preset carries, by target application and the
// chainer's cluster type.
bool SetChainerTypeParameter(int32_t index, const std::string& token, void* context,
                             std::string& replacement) {
  // Returns false, leaving the token as it is, for every index other than the chainer-type
  // position, and also when the computed value already equals the token. Otherwise it hands back
  // the new decimal text. Worked example: target type 1, obj_type 2, obj_index 9 gives value 3 and
  // sets per_chainer; obj_index 5 would give 2.
  auto& ctx = *static_cast<PresetRewriteContext*>(context);
  if (index != ChainerTypeParameterPosition(ctx.target_app_type)) return false;
  int value = 0;
  // Also true for obj_index -1.
  const bool small_index = ctx.obj_index <= 7;
  switch (ctx.target_app_type) {
    case 1:
      switch (ctx.obj_type) {
        case 0: value = 13; break;
        case 1: value = 11; break;
        case 2: value = small_index ? 2 : 3; ctx.per_chainer = true; break;
        case 12: value = 9; break;
        default: value = 0; break;
      }
      break;
    case 2:
      switch (ctx.obj_type) {
        case 0: value = -1; break;
        case 12:
        // For target type 2 the value is the chainer's own index; for example, obj_type 21 at
        // index 4 gives 4. Such presets must therefore be relinked chainer by chainer.
        case 21: value = ctx.obj_index; ctx.per_chainer = true; break;
        default: value = 0; break;
      }
      break;
    case 3:
      switch (ctx.obj_type) {
        case 0: value = 0; break;
        case 1: value = 1; break;
        case 2: value = small_index ? 2 : 3; ctx.per_chainer = true; break;
        case 12: value = 4; break;
        default: value = 0; break;
      }
      break;
    default:
      // An unknown target type throws here instead of choosing a value.
      throw std::runtime_error("Target application type unrecognized");
  }
  const std::string text = std::to_string(value);
  // A token that already holds the value counts as no change.
  if (text == token) return false;
  replacement = text;
  return true;
}

// ---- Downgrade 3.16 -> 3.15 -------------------------------------------------

const char kDeleteScope[] =
    "DELETE FROM scope_chainer_param WHERE track_type=%d AND track_type_index=%d AND section_type=%d "
    "AND section_index=%d AND channel_index=%d AND control_id=%d;";
// Both deletes take only the section-18 entries with every other field -1, which are the ones the
// upgrade adds.
const char kDeleteRecallSafe[] =
    "DELETE FROM recall_safe_chainer_param WHERE track_type=%d AND track_type_index=%d AND "
    "section_type=%d AND section_index=%d AND channel_index=%d AND control_id=%d;";

// Latency-group colours by palette index.
const int kLatencyPalette[16] = {0xFFFF66, 0xFF6633, 0xFF6600, 0xFF0000, 0xF0838C, 0xFFCC99,
                                 0x5DC4F3, 0xB3629D, 0x007BBB, 0x72C18A, 0x3AFF68, 0x149940,
                                 0xA2A33E, 0xFF66FF, 0xCC99CC, 0x20657F};
// Used with palette index i and kLatencyPalette[i], one statement per index.
const char kLatencyIndexToColor[] = "UPDATE latency_group SET color=%d WHERE color=%d";

// The distinct preset ids used by channel presets, meaning plugs in slot -1.
const char kChannelPresets[] =
    "SELECT preset_id FROM snapshot_plugin WHERE plug_id IN (      SELECT id FROM plug WHERE "
    "slot=-1  ) GROUP BY preset_id;";
// Relinks every snapshot_plugin row that holds the old id, whatever its plug or chainer.
const char kRelinkEverywhere[] = "UPDATE snapshot_plugin SET preset_id=%d WHERE preset_id=%d ";

const char kJournalModeDelete[] = "PRAGMA journal_mode=DELETE;";
const char kJournalModeFailed[] =
    "CConverter_3_16::Downgrade_3_16_to_3_15() - Failed to set DB journal-mode to DELETE";

// Replaces the chainer-type parameter with "*" whatever its current token; returns false for every
// other index.
bool ClearChainerTypeParameter(int32_t index, const std::string&, void* context,
                               std::string& replacement) {
  const auto& ctx = *static_cast<const PresetRewriteContext*>(context);
  if (index != ChainerTypeParameterPosition(ctx.target_app_type)) return false;
  replacement = "*";
  return true;
}

}  // namespace

CConverter_3_16::CConverter_3_16(mixer_session::SqliteConection* connection, ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_16::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_16::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) { Upgrade_3_15_to_3_16(); });
}

// Only the downgrade uses the frame, so that it can step outside the frame's transaction.
void CConverter_3_16::Downgrade() {
  RunStepFrame(*this, [&](StepFrame& frame) { Downgrade_3_16_to_3_15(frame); });
}

void CConverter_3_16::Upgrade_3_15_to_3_16() {
  sqlite3* db = this->db();
  // obj_type and obj_index start at -1 and are set for each row below.
  PresetRewriteContext context{connection_, session_info_->GetTargetApplicationType()};

  struct ChannelPreset {
    int preset_id, obj_type, obj_index;
  };
  // All rows are read, and the statement finalized, before any update touches snapshot_plugin.
  std::vector<ChannelPreset> rows;
  {
    auto stmt = mixer_session::SqlStmt::create(db, kChannelPresetsByChainer);
    // A NULL column becomes -1.
    auto column = [&](int i) { return stmt->column_type(i) == SQLITE_NULL ? -1 : stmt->column_int(i); };
    while (stmt->step_raw()) rows.push_back({column(0), column(1), column(2)});
  }
  // A type-wide relink already covers every chainer of that type that uses the preset, so later
  // rows with the same pair are skipped. Example: with target type 1 and preset 40 on obj_type 1
  // chainers 0 and 3, both get value 11; the first row relinks both and the second is skipped.
  // Per-chainer relinks are not recorded, because another index of the same type can need a
  // different value.
  std::set<std::pair<int, int>> done;  // (preset id, obj_type) relinked for the whole type
  // FindOrInsert gives the id of a row holding the rewritten text, or -1.
  PresetRowFinder presets(*connection_);
  auto preset_text = mixer_session::SqlStmt::create(db, kPresetText);
  // Each is created on first use, then reset and reused for every later row.
  mixer_session::SqlStmtPtr relink_chainer, relink_chainer_type;
  for (const ChannelPreset& row : rows) {
    if (done.count({row.preset_id, row.obj_type})) continue;
    // Relinks change links, not this preset row, so every chainer's rewrite starts from the same
    // stored text.
    std::string text = ReadPresetText(*preset_text, row.preset_id);
    context.obj_type = row.obj_type;
    context.obj_index = row.obj_index;
    // Cleared for each row, because the callback only ever sets it.
    context.per_chainer = false;
    // A false result leaves this row's links unchanged.
    if (!RewriteChainPresetParameters(text, &SetChainerTypeParameter, &context, PresetRowName(row.preset_id)))
      continue;
    const int new_id = presets.FindOrInsert(text);
    if (new_id == -1) continue;  // no row to point at: leave the old preset in use
    mixer_session::SqlStmtPtr& relink = context.per_chainer ? relink_chainer : relink_chainer_type;
    if (!relink) relink = mixer_session::SqlStmt::create(db, context.per_chainer ? kRelinkChainer : kRelinkChainerType);
    relink->bind_int(1, new_id);
    relink->bind_int(2, row.preset_id);
    relink->bind_int(3, row.obj_type);
    // ?4 is bound only for kRelinkChainer; kRelinkChainerType has no fourth parameter.
    if (context.per_chainer) relink->bind_int(4, row.obj_index);
    relink->step_done();
    relink->reset();
    if (!context.per_chainer) done.insert({row.preset_id, row.obj_type});
  }
  // Released once the loop ends, so none stays prepared while the statements below run.
  preset_text.reset();
  relink_chainer.reset();
  relink_chainer_type.reset();

  exec_statement(db, kLatencyColorsToIndexes);

  {
    // The find statement is finalized before the insert runs. The section-18 entry is added only
    // when the section-8 entry exists.
    auto stmt = mixer_session::SqlStmt::create(db, FormatSql(kFindRecallSafe, -1, -1, 8, -1, -1, -1));
    const bool found = stmt->step_raw();
    stmt.reset();
    if (found) exec_statement(db, FormatSql(kInsertRecallSafe, -1, -1, 18, -1, -1, -1));
  }
  std::vector<int> snapshots;
  {
    // Snapshot ids are collected first, then one section-18 row is inserted per id. For example,
    // section 8 scoped in snapshots 3 and 7 gives two new rows, for 3 and 7.
    auto stmt = mixer_session::SqlStmt::create(db, FormatSql(kScopeSnapshots, -1, -1, 8, -1, -1, -1));
    while (stmt->step_raw()) snapshots.push_back(stmt->column_int(0));
  }
  if (!snapshots.empty()) {
    auto insert = mixer_session::SqlStmt::create(db, FormatSql(kInsertScope, -1, -1, 18, -1, -1, -1));
    for (int snapshot_id : snapshots) {
      insert->bind_int(1, snapshot_id);
      insert->step_done();
      insert->reset();
    }
  }

  // Uses the type read at the start of the method; no other change in this step depends on it.
  if (context.target_app_type == 1) exec_statement(db, kOrcaSoloMode);
  // Shared with other steps through table_forms.
  exec_statement(db, kIndexSnapshotPluginSnapshotAndPlug);
  UpdateVersion(kHigh, DB_MIxer34);
}

void CConverter_3_16::Downgrade_3_16_to_3_15(StepFrame& frame) {
  sqlite3* db = this->db();
  PresetRewriteContext context{connection_, session_info_->GetTargetApplicationType()};

  // Undoes the section-18 entries first, then the colours, then the presets.
  exec_statement(db, FormatSql(kDeleteScope, -1, -1, 18, -1, -1, -1));
  exec_statement(db, FormatSql(kDeleteRecallSafe, -1, -1, 18, -1, -1, -1));

  // Example: any color of 0 becomes kLatencyPalette[0]. Only the values 0 to 15 are rewritten.
  for (int i = 0; i < 16; ++i) exec_statement(db, FormatSql(kLatencyIndexToColor, kLatencyPalette[i], i));

  std::vector<int> preset_ids;
  {
    auto stmt = mixer_session::SqlStmt::create(db, kChannelPresets);
    while (stmt->step_raw()) preset_ids.push_back(stmt->column_int(0));
  }
  {
    PresetRowFinder presets(*connection_);  // its statements go before the journal mode changes
    auto preset_text = mixer_session::SqlStmt::create(db, kPresetText);
    // Unlike in the upgrade, the cleared value fits every chainer, so each preset is relinked
    // everywhere at once.
    for (int preset_id : preset_ids) {
      std::string text = ReadPresetText(*preset_text, preset_id);
      if (!RewriteChainPresetParameters(text, &ClearChainerTypeParameter, &context, PresetRowName(preset_id)))
        continue;
      const int new_id = presets.FindOrInsert(text);
      if (new_id == -1) continue;  // no row to point at: leave the old preset in use
      exec_statement(db, FormatSql(kRelinkEverywhere, new_id, preset_id));
    }
  }

  // The journal mode can only change outside a transaction: the work so far
  // is committed first. A new transaction is begun whatever the outcome, so
  // the frame ends (or rolls back) as usual.
  std::exception_ptr failure;
  frame.RunOutsideTransaction([&] {
    // Exceptions are caught inside the callback and rethrown only after RunOutsideTransaction
    // returns, so the new transaction is already begun when the failure surfaces.
    try {
      auto stmt = mixer_session::SqlStmt::create(db, kJournalModeDelete);
      // The mode string is lowered before the comparison. If no row comes back, the string stays
      // empty and the check fails.
      std::string mode = stmt->step_raw() ? stmt->column_text(0) : std::string();
      std::transform(mode.begin(), mode.end(), mode.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (mode != "delete") throw std::runtime_error(kJournalModeFailed);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // On failure the data changes are already committed, and UpdateVersion below is never reached.
  if (failure) std::rethrow_exception(failure);

  // Runs in the transaction begun after the journal-mode change.
  UpdateVersion(kLow, DB_MIxer34);
}

// The 17 here matches GetChainIndex.
KO_REGISTER_STEP(CConverter_3_16, 17);
