#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled example sessions
# with the command-line host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only what the example runs: the host and the two libraries it loads.
"$root/scripts/build.sh" ko_convert Ferrule Gimbal_2_18
build="${BUILD_DIR:-$root/build}"
out="$build/example"
mkdir -p "$out"

# A rack session kept as its tcxs text: imported into a mixer session and
# carried on to 3.20.0.6; the import leaves post-conversion notes.
rack_target="$out/show_3_20.session"
rm -f "$rack_target"
"$build/tools/ko_convert" --status "$root/examples/show.tcxs" com.korvo.mixer.TCTS 3 20
"$build/tools/ko_convert" "$root/examples/show.tcxs" "$rack_target" com.korvo.mixer.TCTS 3 20

# A mixer session kept as SQL, built into a session file and converted from
# 3.16.0.2 to 3.20.0.6.
source_session="$out/example_3_16.session"
target_session="$out/example_3_20.session"
python3 "$root/examples/make_session.py" "$root/examples/session_3_16.sql" "$source_session"
rm -f "$target_session"
"$build/tools/ko_convert" --status "$source_session" com.korvo.mixer.pavane 3 20
"$build/tools/ko_convert" "$source_session" "$target_session" com.korvo.mixer.pavane 3 20

for session in "$rack_target" "$target_session"; do
  echo "Converted session: $session"
  sqlite3 "$session" \
    "SELECT '  schema ' || schema_version_major || '.' || schema_version_minor || '.' ||
            schema_version_revision || '.' || schema_version_patch FROM info;
     SELECT '  snapshots: ' || group_concat(name, ', ') FROM snapshot WHERE id >= 0;
     SELECT '  history: ' || event || ' ' || description FROM file_history ORDER BY id DESC LIMIT 1;
     SELECT '  integrity: ' || integrity_check FROM pragma_integrity_check;"
done
