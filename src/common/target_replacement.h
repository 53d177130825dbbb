// Puts a finished session in place of the target by one atomic rename, so
// that the target path reads as the previous file or the finished one at
// every moment, whatever kills the process.
#pragma once

#include <string>

namespace target_replacement {

// The finished file gets the owner and group of the file it replaces where
// the process may give them, and its permission bits less set-user-ID,
// set-group-ID and sticky; a new target gets what any new file gets. A
// symbolic link at the target lends the access of the file it names, which
// stays as it is: the link is what gets replaced. The finished file is made
// durable when `durable`; then the previous target is settled through
// SQLite (a hot journal rolled back, a log checkpointed) so its side files
// hold nothing that could be replayed into the new session, they are
// removed, and the finished file is renamed over the target. A previous
// target that another program is writing is refused (std::runtime_error)
// before anything changes; file errors throw
// boost::filesystem::filesystem_error. Every connection to `finished` must
// be closed. A `finished` that is a working file held here
// (working_files::IsHeldHere) is made durable, given away and renamed only
// while its name still names the file created there: otherwise the error
// names it (mixer_session::throw_replaced_working_file) and the target stays
// as it was.
void Replace(const std::string& finished, const std::string& target, bool durable);

// Test seam: called with "settled" just before the rename and "renamed"
// just after it; null (the default) calls nothing.
using Hook = void (*)(const char* moment);
void SetHookForTests(Hook hook);

}  // namespace target_replacement
