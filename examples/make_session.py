#!/usr/bin/env python3
"""Builds a session file from its readable SQL form.

usage: make_session.py SESSION.sql OUT_FILE

The output is replaced if it exists; the script fails when SQLite refuses
the text or the result does not pass SQLite's own integrity and foreign-key
checks.
"""
import os
import sqlite3
import sys


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    sql_path, out_path = argv[1], argv[2]
    # newline="": the text runs byte for byte, so the reference-count
    # triggers keep the CR LF line ends the converter writes them with.
    with open(sql_path, encoding="utf-8", newline="") as f:
        script = f.read()
    if os.path.exists(out_path):
        os.remove(out_path)
    db = sqlite3.connect(out_path, isolation_level=None)
    try:
        db.executescript(script)
        if db.in_transaction:
            db.execute("COMMIT")
        integrity = [r[0] for r in db.execute("PRAGMA integrity_check")]
        violations = list(db.execute("PRAGMA foreign_key_check"))
    finally:
        db.close()
    if integrity != ["ok"] or violations:
        sys.stderr.write("make_session: %s fails its checks: %r %r\n"
                         % (out_path, integrity, violations))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
