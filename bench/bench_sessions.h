// The sessions the benchmark converts, grown from the example session and
// from a generated rack session, so every road runs on a real-shaped session:
// every table and index of its version, every snapshot holding full states.
#pragma once

#include <string>

namespace bench {

// The whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);

// Runs `sql` on a new file at `path` (replaced if it exists).
bool CreateFromSql(const std::string& path, const std::string& sql);

// Runs statements on an existing session; false (with the error on stderr)
// when SQLite refuses.
bool ExecOn(const std::string& path, const std::string& sql);

// Adds `count` snapshots to a mixer session of any schema, each a copy of
// snapshot `model`: its row (new id and number) and its rows in every table
// that keys states by snapshot_id (but the hot-snapshot slots and the
// recalled snapshot, which name snapshots rather than hold their states).
// The state of the plug-in `plugin_name` in setup 0 gets a preset of its own
// in every new snapshot, as a show's scenes differ in a few settings.
bool GrowSnapshots(const std::string& path, int model, int count, const std::string& plugin_name);

// A rack session as its tcxs text: `racks` racks with two plug-ins each in
// setups A and B, and `snapshots` snapshots holding every rack's state, with
// one plug-in preset per rack of each snapshot's own.
bool WriteRackSession(const std::string& path, int racks, int snapshots);

}  // namespace bench
