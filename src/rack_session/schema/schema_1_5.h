// The SQL text that creates an empty rack-session database of format 1.5:
// tables with their indexes, views, reference-count triggers and seed rows.
#pragma once

namespace tc_session {

extern const char* const rack_session_schema_1_5;

}  // namespace tc_session
