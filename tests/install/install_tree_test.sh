#!/usr/bin/env bash
# The installed tree on its own: installed under DESTDIR, so it runs away
# from the prefix it was installed for, with nothing pointing into the build
# and $ProgramData unset, it still converts a legacy session through both
# libraries.
# usage: install_tree_test.sh CMAKE BUILD FIXTURES SCRATCH BINDIR LIBDIR DATADIR INCLUDEDIR
set -euo pipefail
cmake=$1 build=$2 fixtures=$3 bindir=$5 libdir=$6 datadir=$7 includedir=$8
mkdir -p "$4"
scratch=$(mktemp -d "$4/install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/prefix
stage=$scratch/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >/dev/null
[ ! -e "$prefix" ] || fail "files written to the prefix itself, not under DESTDIR"
outside=$(find "$stage" -mindepth 1 \( -type f -o -type l \) ! -path "$stage$prefix/*")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
root=$stage$prefix
for file in "$libdir/Ferrule.so" "$datadir/Korvo Labs/Session Converters/Gimbal_2_18.so" \
            "$bindir/ko_convert" "$includedir/qlr_exports.h"; do
  [ -f "$root/$file" ] || fail "not installed: $file"
done

source=$scratch/session_2_12.session
target=$scratch/session_3_20.session
sqlite3 "$source" < "$fixtures/step_3_1_session_2_18.sql"
sqlite3 "$source" < "$fixtures/session_2_18_back_to_2_12.sql"
env -u ProgramData "$root/$bindir/ko_convert" --quiet "$source" "$target" \
    com.korvo.mixer.orca 3 20
version=$(sqlite3 "$target" "SELECT schema_version_major || '.' || schema_version_minor FROM info")
[ "$version" = 3.20 ] || fail "converted to $version, not 3.20"
integrity=$(sqlite3 "$target" "PRAGMA integrity_check")
[ "$integrity" = ok ] || fail "integrity check: $integrity"
echo "installed tree converts"
