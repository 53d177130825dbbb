// Row writers that several ops share: a preset row keyed by the digest of its
// text, an internal-routes row, and the routes text of an assignment blob.
#pragma once

#include "engine/assignments/assignment_blob.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TCPRD9i {

struct CpuCx;

using AssignmentRecords = std::vector<AssignmentsConverter_3_1::AssignmentBlobRecord>;

// INSERT OR REPLACE of plugin_preset row `id` with ref_count 1; returns the
// digest stored as its hash.
std::string WritePresetRow(CpuCx& cx, int64_t id, const std::string& preset);

void InsertInternalRoutesRow(CpuCx& cx, int64_t id, const std::string& digest, int64_t ref_count,
                             const std::string& routes);

// (digest, routes text): the blob of the two record lists, Base64-encoded.
std::pair<std::string, std::string> BuildRoutesText(const AssignmentRecords& first,
                                                    const AssignmentRecords& second);

}  // namespace TCPRD9i
