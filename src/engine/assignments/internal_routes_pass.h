// Step 3.1's internal-routes pass: every internal_routes text is rewritten
// between the 2.18 archive form and the 3.1 blob form, found or relinked by
// its SHA3-256 digest; unreferenced rows and rows used only by talk-back
// chainers are deleted first (talk-back snapshots are pointed at the row of
// the empty routes text, so no reference dangles). False when a text fails to
// convert (rows done so far stay converted); SQL failures throw.
#pragma once

namespace mixer_session {
class SqliteConection;
}

bool ConvertInternalRoutes(mixer_session::SqliteConection& connection, bool upgrade);
