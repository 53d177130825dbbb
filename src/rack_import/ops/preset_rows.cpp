/*
 * Writes rows straight into the destination database through prepared statements, and works out
 * the content digest that fills each row's hash column. WritePresetRow hashes the preset itself
 * and returns the digest. InsertInternalRoutesRow takes a digest and text ready-made, which is the
 * pair BuildRoutesText returns.
 */
#include "rack_import/ops/preset_rows.h"

#include "engine/presets/content_hash.h"
#include "rack_import/cpu.h"
#include "utilities/strings/base64.h"

namespace TCPRD9i {

std::string WritePresetRow(CpuCx& cx, int64_t id, const std::string& preset) {
  const std::string digest = GetContentHashString(preset);
  // The id and ref_count go into the SQL as text; only the digest and the body are bound, as
  // parameters 0 and 1.
  Statement insert = cx.destination.CreateStatement(
      "INSERT OR REPLACE INTO plugin_preset(id, hash, ref_count, preset) VALUES(" +
      std::to_string(id) + ", ?, 1, ?)");
  insert.Bind(0, CellValue(digest));
  insert.Bind(1, CellValue(preset));
  insert.Run();
  return digest;
}

void InsertInternalRoutesRow(CpuCx& cx, int64_t id, const std::string& digest, int64_t ref_count,
                             const std::string& routes) {
  Statement insert = cx.destination.CreateStatement(
      "INSERT INTO internal_routes(id, hash, ref_count, routes) VALUES(" + std::to_string(id) +
      ", ?, " + std::to_string(ref_count) + ", ?)");
  insert.Bind(0, CellValue(digest));
  insert.Bind(1, CellValue(routes));
  insert.Run();
}

std::pair<std::string, std::string> BuildRoutesText(const AssignmentRecords& first,
                                                    const AssignmentRecords& second) {
  // The first call, with a null buffer, only sizes the blob; the second fills a buffer of that
  // size. The resize keeps whatever size the second call leaves in size.
  int32_t size = 0;
  BuildAssignmentsBlob(first, second, nullptr, size);
  std::vector<uint8_t> blob(static_cast<size_t>(size));
  BuildAssignmentsBlob(first, second, blob.data(), size);
  blob.resize(static_cast<size_t>(size));
  std::string routes;
  KO_UTIL_NS::WCBase64::Encode(blob.data(), blob.size(), routes);
  return {GetContentHashString(routes), routes};
}

}  // namespace TCPRD9i
