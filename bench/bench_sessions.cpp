#include "bench_sessions.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "utilities/digest/sha3_256.h"

namespace bench {
namespace {

// Holds one connection for its lifetime; a failed open leaves db_ null, after which Exec returns
// false and Column returns nothing, so callers check get() or the results.
class Db {
 public:
  explicit Db(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    // SQLite can hand back a handle even when the open fails, so it is closed before being
    // dropped.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "bench: cannot open %s\n", path.c_str());
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  bool Exec(const std::string& sql) {
    char* message = nullptr;
    // With no connection, message stays null and the printed reason is "no database"; freeing a
    // null message does nothing.
    if (!db_ || sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "bench: SQL failed: %s\n", message ? message : "no database");
      sqlite3_free(message);
      return false;
    }
    return true;
  }

  // Every row's first column.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails to prepare gives an empty vector, the same as a query with no rows.
    if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      // NULL becomes an empty string: max(id) + 1 on an empty snapshot table yields one "", and a
      // script built from it then fails in Exec.
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return out;
  }

  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// sha3(text): the key the converter gives shared rows, so grown presets are
// found by their content as the converter's own are.
void Sha3Function(sqlite3_context* context, int, sqlite3_value** argv) {
  const void* text = sqlite3_value_text(argv[0]);
  char hex[65];
  // The digest is 64 hex digits plus a terminator; the bytes are taken as the value's text form.
  if (!KO_UTIL_NS::sha3_256_hex(text, sqlite3_value_bytes(argv[0]), hex)) {
    sqlite3_result_error(context, "sha3 failed", -1);
    return;
  }
  // SQLITE_TRANSIENT makes SQLite copy hex, which lives on this stack frame.
  sqlite3_result_text(context, hex, 64, SQLITE_TRANSIENT);
}

// Comma-joins without a leading separator: {"a", "b"} gives "a, b".
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

}  // namespace

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CreateFromSql(const std::string& path, const std::string& sql) {
  // Removing the file first makes the script run on an empty database rather than on a previous
  // run's tables.
  std::filesystem::remove(path);
  Db db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  return db.Exec(sql);
}

bool ExecOn(const std::string& path, const std::string& sql) {
  // No SQLITE_OPEN_CREATE here, so a missing path fails to open instead of creating an empty
  // session.
  Db db(path);
  return db.Exec(sql);
}

bool GrowSnapshots(const std::string& path, int model, int count, const std::string& plugin_name) {
  Db db(path);
  // sha3 exists only on this connection, and the script below needs it when it inserts the new
  // presets.
  if (!db.get() || sqlite3_create_function(db.get(), "sha3", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                           nullptr, Sha3Function, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  // New ids and numbers continue after the largest present; e.g. max(id) 40, max(number) 11 and
  // count 3 give pairs (41, 12), (42, 13), (43, 14).
  const std::vector<std::string> first_id = db.Column("SELECT max(id) + 1 FROM snapshot");
  const std::vector<std::string> first_number = db.Column("SELECT max(number) + 1 FROM snapshot");
  if (first_id.empty() || first_number.empty()) return false;
  const std::string m = std::to_string(model);
  // n(i, k): the new snapshots' ids and their numbers.
  const std::string n = "WITH RECURSIVE n(i, k) AS (SELECT " + first_id[0] + ", " + first_number[0] +
                        " UNION ALL SELECT i + 1, k + 1 FROM n WHERE i < " + first_id[0] + " + " +
                        std::to_string(count - 1) + ") ";

  // The whole growth is one transaction: sqlite3_exec stops at the first failing statement, before
  // COMMIT, and closing the connection then rolls back the open transaction.
  std::string sql = "BEGIN;";
  // The snapshot rows: new id, number and name; ext_id (where the schema has
  // it) must stay unique, so the copies have none.
  std::vector<std::string> columns = db.Column("SELECT name FROM pragma_table_info('snapshot')");
  std::vector<std::string> values;
  // Every other column is copied from the model row s, so the schema's own columns need no listing
  // here.
  for (const std::string& c : columns) {
    values.push_back(c == "id" ? "n.i" : c == "number" ? "n.k" : c == "name" ? "'Scene ' || n.k"
                     : c == "ext_id" ? "NULL" : "s." + c);
  }
  sql += "INSERT INTO snapshot (" + Join(columns) + ") " + n + "SELECT " + Join(values) +
         " FROM snapshot AS s, n WHERE s.id = " + m + ";";

  // Their states: every row of the model in each table keyed by snapshot_id,
  // with a fresh row id where the table has one.
  for (const std::string& table : db.Column(
           "SELECT m.name FROM sqlite_master AS m WHERE m.type = 'table' AND m.name NOT IN "
           "('snapshot', 'hot_snapshots', 'recalled_snapshot') AND EXISTS (SELECT 1 FROM "
           "pragma_table_info(m.name) WHERE name = 'snapshot_id') ORDER BY m.name")) {
    // id is left out so each table assigns fresh row ids; snapshot_id points at the new snapshot.
    std::vector<std::string> copied, from;
    for (const std::string& c : db.Column("SELECT name FROM pragma_table_info('" + table + "')")) {
      if (c == "id") continue;
      copied.push_back("\"" + c + "\"");
      from.push_back(c == "snapshot_id" ? "n.i" : "t.\"" + c + "\"");
    }
    // Ordering by the new id and then the model's rowid keeps each copy's rows in the model's
    // order.
    sql += "INSERT INTO \"" + table + "\" (" + Join(copied) + ") " + n + "SELECT " + Join(from) +
           " FROM \"" + table + "\" AS t, n WHERE t.snapshot_id = " + m + " ORDER BY n.i, t.rowid;";
  }

  // One preset of each new snapshot's own: the model's preset for that
  // plug-in and setup A, renamed after the snapshot.
  const std::string state = "SELECT preset_id FROM snapshot_plugin WHERE snapshot_id = " + m +
                            " AND setup_type_id = 0 AND plug_id = (SELECT id FROM plug WHERE plugin_name = '" +
                            plugin_name + "')";
  // Exactly one matching state is required; none or several stop before anything is written.
  const std::vector<std::string> preset = db.Column(state);
  if (preset.size() != 1) {
    std::fprintf(stderr, "bench: snapshot %d holds no one state of %s\n", model, plugin_name.c_str());
    return false;
  }
  // The new preset ids follow the largest existing one: with max 500 and first id 41, snapshot 41
  // gets 501 and 42 gets 502. Prefixing the preset name with "Scene k " makes each copy's text,
  // and so its sha3 key, different. The UPDATE then points only the new snapshots' (id at least
  // the first new id) setup-0 state of that plug-in at its own preset.
  sql += "CREATE TEMP TABLE own_preset AS " + n +
         "SELECT n.i AS snapshot_id, (SELECT max(id) FROM plugin_preset) + n.i - " + first_id[0] +
         " + 1 AS id, replace(p.preset, '<Preset Name=\"', '<Preset Name=\"Scene ' || n.k || ' ') AS preset "
         "FROM plugin_preset AS p, n WHERE p.id = " + preset[0] + ";"
         "INSERT INTO plugin_preset (id, hash, ref_count, preset) SELECT id, sha3(preset), 0, preset "
         "FROM own_preset;"
         "UPDATE snapshot_plugin SET preset_id = (SELECT id FROM own_preset AS o WHERE o.snapshot_id = "
         "snapshot_plugin.snapshot_id) WHERE snapshot_id >= " + first_id[0] +
         " AND setup_type_id = 0 AND plug_id = (SELECT id FROM plug WHERE plugin_name = '" + plugin_name + "');"
         "DROP TABLE own_preset;"
         "COMMIT;";
  return db.Exec(sql);
}

bool WriteRackSession(const std::string& path, int racks, int snapshots) {
  // trunc replaces any earlier file at the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Two slots per setup; every fourth rack's compressor slot names a hot plug-in numbered 1 to 12
  // in turn: rack 0 gives 1, rack 4 gives 2, rack 48 gives 1 again.
  auto slots = [](int rack, const std::string& eq, const std::string& cmp) {
    return "<slot index=\"0\"><slot_data><plugin_id>EQ01</plugin_id><plugin_name>Equaliser</plugin_name>"
           "<plugin_preset>" + eq + "</plugin_preset><plugin_vendor>Acme</plugin_vendor></slot_data></slot>"
           "<slot index=\"1\"><slot_data><plugin_id>CP01</plugin_id><plugin_name>Compressor</plugin_name>"
           "<plugin_preset>" + cmp + "</plugin_preset><plugin_vendor>Acme</plugin_vendor></slot_data>" +
           (rack % 4 == 0 ? "<slot_hot_plugin>" + std::to_string(rack / 4 % 12 + 1) + "</slot_hot_plugin>" : "") +
           "</slot>";
  };
  // extra goes only into setup A's data, ahead of its slots.
  auto preset = [](const std::string& a, const std::string& b, const std::string& extra) {
    return "<PresetChunkXMLTree version=\"2\"><Preset><PresetHeader><PluginName>Tiercel</PluginName>"
           "</PresetHeader><PresetData Setup=\"SETUP_A\"><PluginSpecificXMLData>" + extra + a +
           "</PluginSpecificXMLData></PresetData><PresetData Setup=\"SETUP_B\"><PluginSpecificXMLData>" + b +
           "</PluginSpecificXMLData></PresetData></Preset></PresetChunkXMLTree>";
  };
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TiercelSession>\n"
         "  <Application>Tiercel Native</Application>\n  <SamplingRate>48000</SamplingRate>\n"
         "  <BufferSize>64</BufferSize>\n"
         "  <Groups>\n"
         "    <Group><Number>0</Number><Name>Vocals</Name><LatencyType>1</LatencyType>"
         "<LatencyValueUnit>0</LatencyValueUnit><LatencyValue_x10>0</LatencyValue_x10></Group>\n"
         "    <Group><Number>1</Number><Name>Band</Name><LatencyType>2</LatencyType>"
         "<LatencyValueUnit>1</LatencyValueUnit><LatencyValue_x10>15</LatencyValue_x10></Group>\n"
         "  </Groups>\n"
         "  <SystemInventory>\n    <NetworkBufferSize>64</NetworkBufferSize>\n"
         "    <IOBoxes><IOBox><Assign>0</Assign><MAC>00:1D:C1:00:00:01</MAC><DeviceDescription>Stage box"
         "</DeviceDescription><Version>3.1</Version><BootVersion>1.0</BootVersion><ChannelCount>64</ChannelCount>"
         "</IOBox></IOBoxes>\n"
         "  </SystemInventory>\n  <Racks>\n";
  for (int r = 0; r < racks; ++r) {
    const std::string tag = std::to_string(r);
    // Group alternates -1 and 0 (rack 0 is -1, rack 1 is 0) and Mode alternates 1 and 2.
    out << "    <Rack><Number>" << r << "</Number><Name>Rack " << r << "</Name><Group>" << r % 2 - 1
        << "</Group><Mode>" << 1 + r % 2 << "</Mode><InChannel>" << r << "</InChannel><OutChannel>" << r
        << "</OutChannel><Active>true</Active><RecallSafe>0</RecallSafe><Preset>"
        << preset(slots(r, "eq " + tag, "cmp " + tag), slots(r, "eq b " + tag, "cmp b " + tag),
                  "<rack_mute>0</rack_mute>")
        << "</Preset></Rack>\n";
  }
  out << "  </Racks>\n  <Snapshots Recalled=\"0\" Hot0=\"0\" Hot1=\"1\">\n";
  for (int s = 0; s < snapshots; ++s) {
    out << "    <Snapshot Name=\"Scene " << s << "\"><Note>cue " << s << "</Note>\n";
    for (int r = 0; r < racks; ++r) {
      // The EQ takes one of a few shared settings; the compressor's is the
      // snapshot's own.
      const std::string tag = std::to_string(r);
      // The EQ's text repeats every five snapshots, so those presets are shared; the compressor's
      // carries the snapshot number and is unique. Bypass is on where s % 7 equals r % 7: snapshot
      // 3 bypasses racks 3, 10, 17 and so on.
      out << "      <RackPlugin>"
          << preset(slots(r, "eq " + tag + " v" + std::to_string(s % 5), "cmp " + tag + " s" + std::to_string(s)),
                    slots(r, "eq b " + tag, "cmp b " + tag),
                    std::string("<rack_bypass>") + (s % 7 == r % 7 ? "1" : "0") + "</rack_bypass>")
          << "</RackPlugin>\n";
    }
    out << "    </Snapshot>\n";
  }
  out << "  </Snapshots>\n</TiercelSession>\n";
  // The stream's state after the flush reports whether any write so far failed.
  return static_cast<bool>(out.flush());
}

}  // namespace bench
