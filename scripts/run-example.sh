#!/usr/bin/env bash
# Installs what is missing, builds, builds the example session from its SQL
# text and converts it with the command-line host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
out="$build/example"
mkdir -p "$out"

source_session="$out/example_3_16.session"
target_session="$out/example_3_20.session"
python3 "$root/examples/make_session.py" "$root/examples/session_3_16.sql" "$source_session"
rm -f "$target_session"

"$build/tools/ko_convert" --status "$source_session" com.korvo.mixer.pavane 3 20
"$build/tools/ko_convert" "$source_session" "$target_session" com.korvo.mixer.pavane 3 20

echo "Converted session: $target_session"
sqlite3 "$target_session" \
  "SELECT 'schema ' || schema_version_major || '.' || schema_version_minor || '.' ||
          schema_version_revision || '.' || schema_version_patch FROM info;
   SELECT 'history: ' || event || ' ' || description FROM file_history ORDER BY id DESC LIMIT 1;
   SELECT 'integrity: ' || integrity_check FROM pragma_integrity_check;"
