// Preset table helpers shared by every preset pass: read the affected
// plugin_preset rows, list the snapshot_plugin rows using each, find or insert
// a row by content digest, relink. SQL failures throw the statement layer's
// exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/sql_utils.h"

// One snapshot_plugin row that uses a preset, with its chainer's cluster type
// and index (-1 when it has no chainer) and the converted text made for it.
struct PresetWorkRecord {
  int32_t snapshot_plugin_id = -1;
  int32_t cluster_type = -1;
  int32_t cluster_type_index = -1;
  std::string new_text;
};

// One plugin_preset row and the records of the rows that use it.
struct PresetRow {
  int32_t id = -1;
  std::string hash;
  std::string preset;
  std::vector<PresetWorkRecord> work_list;
};

// "Plugin preset <id>": how messages name a plugin_preset row.
std::string PresetRowName(int32_t id);

// Runs the query: column 0 the id (NULL: -1), columns 1 and 2 hash and preset.
std::vector<PresetRow> ReadPresetRows(mixer_session::SqliteConection& connection, const std::string& sql);

// Replaces the row's work list by one record per snapshot_plugin row using it.
void BuildPresetWorkList(mixer_session::SqliteConection& connection, PresetRow& row);

// The plugin_preset id of the row holding the text, found by digest or newly
// inserted (ref_count 0); -1 when no new id can be had.
int32_t FindOrInsertPreset(mixer_session::SqliteConection& connection, const std::string& preset_text);

// FindOrInsertPreset for a pass that looks up many texts: its statements are
// prepared once and bound again for every text. The rows of one preset often
// get the same new text one after another; such a repeat is answered with
// the id just found, without digesting the text again. The records of one
// preset also take turns among a few texts (one per chainer), so the digests
// of the last few distinct texts are kept; the row is still looked up by
// digest each time, since relinking may have deleted it.
class PresetRowFinder {
 public:
  explicit PresetRowFinder(mixer_session::SqliteConection& connection);
  int32_t FindOrInsert(const std::string& preset_text);

 private:
  int32_t Lookup(const std::string& preset_text);
  const std::string& Digest(const std::string& text);

  static constexpr size_t kRememberedDigests = 16;

  mixer_session::SqliteConection& connection_;
  std::string last_text_;
  int32_t last_id_ = -1;
  mixer_session::SqlStmtPtr by_hash_;
  mixer_session::SqlStmtPtr next_id_;
  mixer_session::SqlStmtPtr insert_;
  std::vector<std::pair<std::string, std::string>> digests_;  // (text, digest)
};

// Prepares sql, binds 1 = id, 2 = hash, 3 = preset, steps to done.
void InsertPresetRow(mixer_session::SqliteConection& connection, const std::string& sql, int32_t id,
                     const std::string& hash, const std::string& preset_text);

// Points every work record's snapshot_plugin row at the row of its new text.
// Old rows stay; the reference-count repair removes unused ones. Always true.
bool RelinkSnapshotPresets(mixer_session::SqliteConection& connection, std::vector<PresetRow>& rows);

// A pairing loop: fills the new text of every work record; false leaves the
// pass without relinking anything.
using PresetPairingLoop = std::function<bool(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade)>;

// One preset pass over the built-in plugs of the chainers of a cluster type:
// read the rows, build the work lists, run the loop, relink only when it
// succeeded. Returns the loop's result.
bool RunPresetPass(mixer_session::SqliteConection& connection, int32_t cluster_type, bool upgrade,
                   const PresetPairingLoop& loop);
