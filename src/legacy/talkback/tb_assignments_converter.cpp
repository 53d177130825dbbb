// Schema 2.16 <-> 2.17: the talk-back chainer's routing between stored
// assignments and the TB preset.
#include "legacy/talkback/tb_assignments_converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "common/sql_utils.h"
#include "legacy/routes_digest.h"
#include "legacy/statement_functions.h"
#include "legacy/step_table.h"
#include "legacy/talkback/mixer_channel.h"
#include "legacy/talkback/tb_preset.h"
#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

namespace gimbal {
namespace {

namespace XML = KO_UTIL_NS::XML;
using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;
using mixer_session::WSAssignment;
using mixer_session::WSAssignmentList;
using mixer_session::WSSesTrackID;
using talkback::kTalkBackTrackType;

// The 2.17 table keeps one TB preset text per chainer: the unique constraint allows one row per
// chainer id, and deleting or renumbering a chainer carries over to its row.
const char kCreateGlobalPluginData[] =
    "CREATE TABLE global_plugin_specific_data ( chainer_id integer NOT NULL , "
    "preset text NOT NULL , CONSTRAINT Idx_global_plugin_specific_data UNIQUE ( chainer_id ) , "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Routes ids used by any snapshot, the live one (-1) included, of every chainer that is not
// talk-back; DISTINCT makes a row shared by several snapshots come back once, so it is filtered
// and rewritten once.
const char kSelectChannelRouteIds[] =
    "SELECT DISTINCT(sc.internal_routes_id) FROM chainer AS c, snapshot_chainer AS sc "
    "WHERE c.cluster_type != :cluster_type AND c.id = sc.chainer_id AND snapshot_id >= -1";
// The empty routes text is skipped because it holds no talk-back assignment to strip.
const char kSelectNonEmptyRoutesRow[] =
    "SELECT id, hash, routes FROM internal_routes WHERE routes != :routes AND id = :id";
const char kSelectEmptyRoutesId[] = "SELECT id FROM internal_routes WHERE routes = :routes";
// The talk-back chainer's row in the live snapshot (-1); Convert uses only the first row returned.
const char kSelectLiveTBChainer[] =
    "SELECT c.id, sc.internal_routes_id FROM chainer AS c, snapshot_chainer AS sc "
    "WHERE c.cluster_type = :cluster_type AND c.id = sc.chainer_id AND snapshot_id = -1";
const char kSelectRoutesById[] = "SELECT routes FROM internal_routes WHERE id = :id";
// Live routes texts of the non-talk-back chainers. Channels that point at the empty routes row are
// left out because they receive nothing.
const char kSelectLiveChannels[] =
    "SELECT c.cluster_type, c.cluster_type_index, ir.routes FROM chainer AS c, "
    "snapshot_chainer AS sc, internal_routes AS ir WHERE snapshot_id = -1 "
    "AND c.cluster_type != :cluster_type AND c.id = sc.chainer_id "
    "AND sc.internal_routes_id = ir.id AND ir.id != :internal_routes_id";
const char kInsertTBPreset[] =
    "INSERT INTO global_plugin_specific_data (chainer_id, preset) VALUES (:chainer_id, :preset)";
// Moves every snapshot of the TB chainer, the live one included, onto the empty routes row.
const char kDetachTBChainer[] =
    "UPDATE snapshot_chainer SET internal_routes_id = :empty_internal_routes_id "
    "WHERE chainer_id = :chainer_id AND snapshot_id >= -1";
// Routes rows are shared by content: the TB chainer's former row goes only
// when no snapshot of any chainer still uses it.
const char kDeleteUnusedRoutesRow[] =
    "DELETE FROM internal_routes WHERE id = :id "
    "AND id NOT IN (SELECT internal_routes_id FROM snapshot_chainer)";
// Moves each snapshot that used row :id onto another row; StripTBAssignments uses it to move them
// to the empty row.
const char kRepointRoutesRow[] =
    "UPDATE snapshot_chainer SET internal_routes_id = :internal_routes_id "
    "WHERE internal_routes_id = :id";
// The same repointing, here to a row that already holds the filtered text.
const char kRepointToFoundRow[] =
    "UPDATE snapshot_chainer SET internal_routes_id = :internal_assignment_id "
    "WHERE internal_routes_id = :id";
const char kSelectRoutesByHash[] = "select id from internal_routes where hash = :hash";
// Rewriting in place keeps the id, so every snapshot that points at the row stays valid.
const char kRewriteRoutesRow[] =
    "UPDATE internal_routes SET hash = :hash, routes = :routes WHERE id = :id";

const char kSelectTBPreset[] = "SELECT preset FROM global_plugin_specific_data";
const char kDropGlobalPluginData[] = "DROP TABLE global_plugin_specific_data";
// The plug in slot -1 of talk-back chainer 0 in the live snapshot, with its chain preset text.
const char kSelectTBChainPreset[] =
    "SELECT p.id, pp.preset FROM plugin_preset AS pp, snapshot_plugin AS sp, plug AS p, "
    "chainer AS c, snapshot AS s WHERE s.id = -1 AND c.cluster_type = :cluster_type "
    "AND c.cluster_type_index = 0 AND c.id = p.chainer_id AND p.slot = -1 "
    "AND p.id = sp.plug_id AND s.id = sp.snapshot_id AND pp.id = sp.preset_id";
const char kSelectPresetByHash[] = "select id from plugin_preset where hash = :hash";
const char kSelectMaxPresetId[] = "SELECT max(id) from plugin_preset";
const char kInsertPreset[] =
    "INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES (:id, :hash, 0, :preset)";
const char kPointPlugAtPreset[] =
    "UPDATE snapshot_plugin SET preset_id = :tb_preset_id WHERE plug_id = :tb_chainer_plug_id";
// The chainer of a destination track; RebuildChannelAssignments skips an id whose track has no
// chainer.
const char kSelectChainerByTrack[] =
    "SElECT id from chainer WHERE cluster_type = :cluster_type "
    "AND cluster_type_index = :cluster_type_index";
// Any snapshot's row of the channel would do; the live one is taken first so
// the choice does not depend on SQLite's row order.
const char kSelectChannelRoutes[] =
    "SELECT c.id, ir.id, ir.routes FROM internal_routes AS ir, chainer as c, "
    "snapshot_chainer as sc WHERE c.cluster_type = :trackType "
    "AND c.cluster_type_index = :trackHandle AND c.id = sc.chainer_id "
    "AND sc.internal_routes_id = ir.id ORDER BY sc.snapshot_id != -1, sc.snapshot_id";
const char kSelectMaxRoutesId[] = "SELECT max(id) from internal_routes";
// Nonzero when id -1 is already taken, so the empty row needs a fresh id.
const char kCountRoutesRowsWithId_1[] = "SELECT count(*) FROM internal_routes WHERE id = -1";
const char kInsertRoutesRow[] =
    "INSERT INTO internal_routes (id, hash, ref_count, routes) "
    "VALUES (:id, :hash, 0, :serializedAssignmentsBlob)";
// Repoints every snapshot of the chainer, not only the live one, at the rebuilt routes row.
const char kPointChainerAtRoutes[] =
    "UPDATE snapshot_chainer SET internal_routes_id = :internal_assignment_id "
    "WHERE chainer_id = :chainer_id";

// Either end on a talk-back track makes the assignment a talk-back one.
bool IsTalkBack(const WSAssignment& a) {
  return a.source.control.track.track_type == kTalkBackTrackType ||
         a.destination.control.track.track_type == kTalkBackTrackType;
}

// Id of the row whose routes text is empty. CollectParameterIds binds it so that channels with
// empty routes are left out.
int32_t EmptyRoutesRowId(sqlite3* db) {
  int32_t id = -1;
  select_int_by_text(db, kSelectEmptyRoutesId, std::string(), id);
  return id;
}

// The empty routes row, inserted first where the session has none: 2.5 ->
// 2.6 drops it once every chainer has routes, and the main library stores
// an empty list as an archive. Pointing at a missing row would leave
// dangling references.
int32_t EmptyRoutesRowToPointAt(sqlite3* db) {
  int32_t id = -1;
  if (select_int_by_text(db, kSelectEmptyRoutesId, std::string(), id)) return id;
  int taken = 0;
  mixer_session::select_int(db, kCountRoutesRowsWithId_1, &taken);
  // The new empty row takes id -1 unless that id is in use; then it takes max + 1. For example,
  // rows -1 and 1 to 5 give 6.
  if (taken != 0) {
    int max_id = 0;
    mixer_session::select_int(db, kSelectMaxRoutesId, &max_id);
    id = max_id + 1;
  }
  // Its hash is the digest of the empty text, so later hash lookups find it like any other row.
  exec_with_int_and_two_texts(db, kInsertRoutesRow, id, routes_digest(std::string()),
                              std::string());
  return id;
}

// A null element never matches, so callers need not check first.
bool HasName(const XML::CXMLElement* element, const char* name) {
  return element && std::strcmp(element->m_Name.c_str(), name) == 0;
}

// Searches only direct children and returns the first match. A null parent yields null, which lets
// WrapIntoChainPreset chain three lookups without checks.
const XML::CXMLElement* FirstChildNamed(const XML::CXMLElement* parent, const char* name) {
  if (!parent) return nullptr;
  for (const XML::CXMLElement* child : parent->m_SubElements)
    if (HasName(child, name)) return child;
  return nullptr;
}

// Parses the whole text into `root`; false for a text that does not parse
// completely (the writer would then put out "XML not valid" in its place).
bool ParseWhole(const std::string& text, XML::CXMLElement& root) {
  XML::CXMLTreeBuilder builder(root);
  // Both the builder's result of 0 and a valid root are required. A partial parse counts as
  // failure.
  return builder.BuildFromSingleBuffer(text.data(), text.size()) == 0 && root.IsValid();
}

// A tree the writer refuses (text that is not valid UTF-8, say) fails the
// step: storing the empty text would leave a preset nothing can read.
std::string WriteTree(const XML::CXMLElement& root, const std::string& what) {
  std::ostringstream out;
  // A nonzero result throws, with `what` naming the text, so callers never receive a partial
  // string.
  if (XML::WriteXMLToStream(out, root, true, true, 0) != 0) XML::ThrowWriterRefused(what);
  return out.str();
}

XML::CXMLElement* FirstTBPreset(XML::CXMLElement& root) {
  // Only the root's first child is examined. A TB_Preset in any later place is not found.
  if (root.m_SubElements.empty() || !HasName(root.m_SubElements.front(), "TB_Preset"))
    return nullptr;
  return root.m_SubElements.front();
}

}  // namespace

// `all` holds every parsed assignment and `kept` the non-talk-back ones in their original order.
// Equal sizes therefore mean the row has nothing to strip.
FilteredRoutesRow::FilteredRoutesRow(const InternalRoutesRow& row)
    : InternalRoutesRow(row), all(mixer_session::read_assignment_list(row.routes)) {
  for (const WSAssignment& a : all)
    if (!IsTalkBack(a)) kept.push_back(a);
}

void SortIncomingAssignments(WSAssignmentList& incoming) {
  auto key = [](const WSAssignment& a) {
    const auto& c = a.source.control;
    return std::make_tuple(c.track.track_type, c.track.track_index, c.section_control.section_type,
                           c.section_control.section_index, c.section_control.channel_index,
                           c.section_control.control_id);
  };
  // Compares the tuples in order: track type, track index, section type, section index, channel
  // index, control id. std::sort is not stable, so assignments with equal keys may swap places.
  std::sort(incoming.begin(), incoming.end(),
            [&key](const WSAssignment& a, const WSAssignment& b) { return key(a) < key(b); });
}

// ---- 2.16 -> 2.17 -----------------------------------------------------------

WCTBAssignmentsBackwardConverter::WCTBAssignmentsBackwardConverter(
    std::vector<FilteredRoutesRow> rows, ConversionContext& context)
    : rows_(std::move(rows)), context_(&context) {}

// Order matters. The TB chainer's routes id is read before DetachTBChainer moves its snapshots off
// that row, and StripTBAssignments runs last on rows that were read before any change.
void WCTBAssignmentsBackwardConverter::Convert() {
  sqlite3* db = context_->db();
  bool has_tb_chainer = false;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectLiveTBChainer);
    stmt->bind_int(1, kTalkBackTrackType);
    // Only the first row returned is used.
    if (stmt->step_raw()) {
      has_tb_chainer = true;
      tb_chainer_id_ = stmt->column_int(0);
      tb_routes_id_ = stmt->column_int(1);
    }
  }
  // Without a live TB chainer there is no preset to store and nothing to
  // detach; the talk-back assignments still leave the channels' rows.
  if (has_tb_chainer) {
    // The TB chainer's routes text is tried as a preset. EditAndStorePreset falls back to the
    // default when it is not one.
    select_text_by_int(db, kSelectRoutesById, tb_routes_id_, preset_);
    if (preset_.empty()) preset_ = talkback::DefaultTBPreset();
    // The set is emptied first, so ids from an earlier run cannot carry over.
    parameter_ids_.clear();
    CollectParameterIds();
    // When no channel receives talk-back, no preset row is written for the chainer at all.
    if (!parameter_ids_.empty()) EditAndStorePreset();
    // Detaching runs whether or not a preset was stored.
    DetachTBChainer();
  }
  // Stripping runs even without a live TB chainer.
  StripTBAssignments();
}

void WCTBAssignmentsBackwardConverter::CollectParameterIds() {
  sqlite3* db = context_->db();
  std::vector<mixer_session::WSMixerChannel> channels;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectLiveChannels);
    stmt->bind_int(1, kTalkBackTrackType);
    stmt->bind_int(2, EmptyRoutesRowId(db));
    while (stmt->step_raw()) {
      mixer_session::WSMixerChannel channel;
      // -999 stands in for a NULL cluster type. ParameterIdOfTrack has no case for that type, so
      // such a channel adds no id.
      channel.track.track_type =
          stmt->column_type(0) == SQLITE_NULL ? -999 : stmt->column_int(0);
      channel.track.track_index =
          stmt->column_type(1) == SQLITE_NULL ? -999 : stmt->column_int(1);
      channel.routes = stmt->column_text(2);
      channels.push_back(std::move(channel));
    }
  }
  for (const auto& channel : channels) {
    WSAssignmentList outgoing, incoming;
    // Each text is split relative to the channel's own track into outgoing and incoming lists.
    mixer_session::deserialize_assignments(channel.track, channel.routes, outgoing, incoming);
    for (const WSAssignment& a : incoming) {
      // Only incoming assignments from a talk-back source mark the channel as a receiver. Outgoing
      // ones are ignored.
      if (a.source.control.track.track_type != kTalkBackTrackType) continue;
      int32_t id = 0;
      // For example, a Group 2 channel adds 380 + 2 = 382. Several talk-back assignments on one
      // channel add the id once, because the set drops duplicates.
      if (talkback::ParameterIdOfTrack(channel.track, id)) parameter_ids_.insert(id);
    }
  }
}

void WCTBAssignmentsBackwardConverter::EditAndStorePreset() {
  // In 2.16 the TB chainer's routes row normally holds its assignments, not
  // a TB preset; a text that is no TB preset would be stored as garbage, so
  // the states are written into the default preset instead.
  auto root = std::make_unique<XML::CXMLElement>();
  // A text that does not parse, or whose first element is not TB_Preset, is replaced by the
  // default preset.
  XML::CXMLElement* tb = ParseWhole(preset_, *root) ? FirstTBPreset(*root) : nullptr;
  if (!tb) {
    root = std::make_unique<XML::CXMLElement>();
    ParseWhole(talkback::DefaultTBPreset(), *root);
    tb = FirstTBPreset(*root);
  }
  // Each Param gets State 1 when its id is in the set, otherwise 0. So Main's default State 1
  // becomes 0 when no Main channel receives talk-back.
  for (XML::CXMLElement* param : tb->m_SubElements) {
    int id = 0;
    // A Param without a readable ID keeps its state.
    if (!HasName(param, "Param") || !param->GetAttrib("ID", id)) continue;
    param->SetAttrib("State", parameter_ids_.count(id) ? 1 : 0);
  }
  // Throws when the writer refuses the tree, so nothing is inserted.
  preset_ = WriteTree(*root, "The talk-back preset of chainer " + std::to_string(tb_chainer_id_));
  // One row, keyed by the TB chainer id, holds the rewritten preset.
  SqlStmtPtr stmt = SqlStmt::create(context_->db(), kInsertTBPreset);
  stmt->bind_int(1, tb_chainer_id_);
  stmt->bind_text(2, preset_);
  stmt->step_done();
  stmt->reset();
}

void WCTBAssignmentsBackwardConverter::DetachTBChainer() {
  sqlite3* db = context_->db();
  // The empty row is found or created before the update, so the detach target exists.
  const int32_t empty_id = EmptyRoutesRowToPointAt(db);
  exec_with_two_ints(db, kDetachTBChainer, empty_id, tb_chainer_id_);
  // The former row is spared when it is itself the empty row that the snapshots now use.
  if (empty_id != tb_routes_id_) exec_with_int(db, kDeleteUnusedRoutesRow, tb_routes_id_);
}

void WCTBAssignmentsBackwardConverter::StripTBAssignments() {
  sqlite3* db = context_->db();
  for (const FilteredRoutesRow& row : rows_) {
    // Rows with no talk-back assignment are left untouched.
    if (row.kept.size() == row.all.size()) continue;
    if (row.kept.empty()) {
      // A row left with nothing is not rewritten to empty text; instead its users move to the
      // single empty routes row.
      exec_with_two_ints(db, kRepointRoutesRow, EmptyRoutesRowToPointAt(db), row.id);
      continue;
    }
    const std::string text = mixer_session::write_assignment_list(row.kept);
    const std::string digest = routes_digest(text);
    int32_t found = -1;
    // If another row already holds this text's digest, the users move there so rows stay shared by
    // content. Otherwise the row is rewritten in place under its own id.
    if (select_int_by_text(db, kSelectRoutesByHash, digest, found)) {
      exec_with_two_ints(db, kRepointToFoundRow, found, row.id);
    } else {
      SqlStmtPtr stmt = SqlStmt::create(db, kRewriteRoutesRow);
      stmt->bind_text(1, digest);
      stmt->bind_text(2, text);
      stmt->bind_int(3, row.id);
      stmt->step_done();
      stmt->reset();
    }
  }
}

// The table is created first, so it exists even when the step returns early with nothing to
// convert.
void Upgrade_2_16_to_2_17(ConversionContext& context) {
  sqlite3* db = context.db();
  mixer_session::exec_statement(db, kCreateGlobalPluginData);
  std::vector<int32_t> ids;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectChannelRouteIds);
    stmt->bind_int(1, kTalkBackTrackType);
    while (stmt->step_raw())
      ids.push_back(stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0));
  }
  std::vector<InternalRoutesRow> rows;
  for (int32_t id : ids) {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectNonEmptyRoutesRow);
    stmt->bind_text(1, std::string());
    stmt->bind_int(2, id);
    while (stmt->step_raw()) {
      InternalRoutesRow row;
      row.id = stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0);
      row.hash = stmt->column_text(1);
      row.routes = stmt->column_text(2);
      rows.push_back(std::move(row));
    }
  }
  // With no non-empty channel row nothing else runs: a live TB chainer keeps its routes and no
  // preset is stored.
  if (rows.empty()) return;
  std::vector<FilteredRoutesRow> filtered;
  filtered.reserve(rows.size());
  // Each row's text is parsed and filtered here, once.
  for (const InternalRoutesRow& row : rows) filtered.emplace_back(row);
  WCTBAssignmentsBackwardConverter converter(std::move(filtered), context);
  converter.Convert();
}

// ---- 2.17 -> 2.16 -----------------------------------------------------------

void WCTBAssignmentsForwardConverter::Convert() {
  std::string tb_text;
  // The preset is read before the table is dropped. With several rows, only the first one returned
  // is used.
  mixer_session::select_text(context_->db(), kSelectTBPreset, tb_text);
  mixer_session::exec_statement(context_->db(), kDropGlobalPluginData);
  // The chain preset gets the TB text before the channels are rebuilt from it.
  WrapIntoChainPreset(tb_text);
  RebuildChannelAssignments(tb_text);
}

void WCTBAssignmentsForwardConverter::WrapIntoChainPreset(const std::string& tb_text) {
  sqlite3* db = context_->db();
  int32_t plug_id = -1;
  std::string chain_preset;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectTBChainPreset);
    stmt->bind_int(1, kTalkBackTrackType);
    // The first matching plug is used; plug_id stays -1 when there is none.
    if (stmt->step_raw()) {
      plug_id = stmt->column_int(0);
      chain_preset = stmt->column_text(1);
    }
  }
  XML::CXMLElement root;
  // A chain preset that does not parse whole is kept as it is.
  if (!ParseWhole(chain_preset, root)) return;
  // Follows the path Preset, PresetData, PluginSpecific from the root. A missing link anywhere
  // yields null, and the chain preset is left as it is.
  const XML::CXMLElement* specific = FirstChildNamed(
      FirstChildNamed(FirstChildNamed(&root, "Preset"), "PresetData"), "PluginSpecific");
  if (!specific) return;
  auto data = std::make_unique<XML::CXMLElement>("Data", tb_text.c_str());
  data->m_Text = tb_text;  // whole text, embedded NULs included
  data->m_CDATA = true;
  // const_cast is needed because FirstChildNamed returns a const pointer into the same tree.
  const_cast<XML::CXMLElement*>(specific)->push_back(data.release());
  const std::string wrapped =
      WriteTree(root, "The chain preset of plug " + std::to_string(plug_id) +
                          " holding the talk-back preset");

  // Presets are shared by content. A row with the same digest is reused; otherwise the preset is
  // added under max id + 1, so ids up to 40 give 41.
  const std::string digest = routes_digest(wrapped);
  int32_t preset_id = -1;
  if (!select_int_by_text(db, kSelectPresetByHash, digest, preset_id)) {
    int max_id = 0;
    mixer_session::select_int(db, kSelectMaxPresetId, &max_id);
    preset_id = max_id + 1;
    exec_with_int_and_two_texts(db, kInsertPreset, preset_id, digest, wrapped);
  }
  exec_with_two_ints(db, kPointPlugAtPreset, preset_id, plug_id);
}

void WCTBAssignmentsForwardConverter::RebuildChannelAssignments(const std::string& tb_text) {
  sqlite3* db = context_->db();
  // A set, so each destination is rebuilt once, in ascending id order.
  std::set<int32_t> on_ids;
  XML::CXMLElement root;
  if (ParseWhole(tb_text, root)) {
    if (XML::CXMLElement* tb = FirstTBPreset(root)) {
      for (const XML::CXMLElement* param : tb->m_SubElements) {
        int id = 0, state = 0;
        // A Param without a readable ID or State names nothing.
        if (!HasName(param, "Param") || !param->GetAttrib("ID", id) ||
            !param->GetAttrib("State", state))
          continue;
        // Only a State of exactly 1 counts as on. Any other value leaves the destination without a
        // talk-back assignment.
        if (state == 1) on_ids.insert(id);
      }
    }
  }
  for (int32_t id : on_ids) {
    WSSesTrackID track;
    // Ids outside the known ranges are skipped.
    if (!talkback::TrackOfParameterId(id, track)) continue;
    int32_t chainer_id = -1;
    if (!select_int_by_two_ints(db, kSelectChainerByTrack, track.track_type, track.track_index,
                                chainer_id))
      continue;
    std::string routes;
    {
      SqlStmtPtr stmt = SqlStmt::create(db, kSelectChannelRoutes);
      stmt->bind_int(1, track.track_type);
      stmt->bind_int(2, track.track_index);
      // The live snapshot's row is taken when it exists. With no row at all, routes stays empty.
      if (stmt->step_raw()) routes = stmt->column_text(2);
    }
    WSAssignmentList outgoing, incoming;
    mixer_session::deserialize_assignments(track, routes, outgoing, incoming);
    WSAssignment talk_back;
    talk_back.source.control.track = {kTalkBackTrackType, 0};
    talk_back.source.control.section_control = {7, -1, -1, 2};
    talk_back.source.assignment_type = 1;
    talk_back.destination.control.track = track;
    talk_back.destination.control.section_control = {0, -1, -1, -1};
    talk_back.destination.assignment_type = 0;
    // The new assignment is appended and then sorted, so it lands among the channel's other
    // incoming assignments by its source key.
    incoming.push_back(talk_back);
    SortIncomingAssignments(incoming);
    std::string text;
    mixer_session::serialize_assignments(track, outgoing, incoming, text);

    const std::string digest = routes_digest(text);
    int32_t routes_id = -1;
    // As with presets, a routes row with the same digest is reused; otherwise a new row is
    // inserted, for example with id 13 when the highest id is 12.
    if (!select_int_by_text(db, kSelectRoutesByHash, digest, routes_id)) {
      int max_id = 0;
      mixer_session::select_int(db, kSelectMaxRoutesId, &max_id);
      routes_id = max_id + 1;
      exec_with_int_and_two_texts(db, kInsertRoutesRow, routes_id, digest, text);
    }
    // Every snapshot of the chainer then points at the rebuilt row, not only the live one.
    exec_with_two_ints(db, kPointChainerAtRoutes, routes_id, chainer_id);
  }
}

void Downgrade_2_17_to_2_16(ConversionContext& context) {
  WCTBAssignmentsForwardConverter converter(context);
  converter.Convert();
}

KO_LEGACY_STEP(Upgrade_2_16_to_2_17);
KO_LEGACY_STEP(Downgrade_2_17_to_2_16);

}  // namespace gimbal
