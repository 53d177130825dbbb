// The template session: 156 chainers, each with its own chain-preset plug
// (slot -1), a row per reserved snapshot (-2 "Backup", -1 "Active") in
// snapshot_chainer and snapshot_plugin, the shared empty routes row and the
// presets those rows use. Every referenced row is written before the rows
// that refer to it, so the counting triggers see it.
#include "rack_import/template_3_2/template_parts.h"

#include "utilities/digest/sha3_256.h"

#include <cstdio>
#include <stdexcept>

namespace TCPRD9i {
namespace mixer_template {

namespace {

enum ClusterType : int32_t {
  kInput = 0,
  kOutputs = 11,
  kDca = 12,
  kMuteGroups = 13,
  kExtInsert = 18,
  kAutoMix = 19,
  kAutoMixAll = 20,
  kLatencyGroups = 21,
};

// A run of template chainers of one cluster type.
struct ChainerBlock {
  int32_t count;
  int32_t cluster_type;
  int32_t num_inputs, num_outputs, input_stem_format, output_stem_format;
  const char* live_name;      // printf form of the live snapshot's name, or null for ''
  int32_t name_offset;        // added to the index in the name
  int32_t live_preset;        // preset of the live snapshot's plug-in state
  bool preset_per_index;      // live_preset + index instead
};

const ChainerBlock kBlocks[] = {
    {4, kInput, 1, 1, 100, 100, "Rack %d", 1, 1, false},
    {60, kInput, -1, -1, -1, -1, nullptr, 0, 0, false},  // indexes 4 to 63
    {16, kOutputs, 0, 8, 0, 0, nullptr, 0, 2, false},
    {16, kDca, 0, 1, 0, 0, "Link %d", 1, 3, false},
    {32, kExtInsert, 0, 1, 0, 0, "EXT Insert %d", 1, 4, false},
    {8, kMuteGroups, 0, 0, 0, 0, "MuteGp:%d", 0, 5, true},
    {3, kAutoMix, 0, 1, 0, 0, "AutoMix %d", 1, 13, false},
    {1, kAutoMixAll, 0, 1, 0, 0, nullptr, 0, 14, false},
    {16, kLatencyGroups, 0, 0, 0, 0, "Latency Group %d", 1, 15, true},
};

struct TemplateChainer {
  int32_t id;
  const ChainerBlock* block;
  int32_t index;  // cluster_type_index
};

std::vector<TemplateChainer> Chainers() {
  std::vector<TemplateChainer> chainers;
  int32_t id = 0;
  int32_t input_index = 0;  // the two Input runs share one index sequence
  for (const ChainerBlock& block : kBlocks)
    for (int32_t i = 0; i < block.count; ++i) {
      const int32_t index = block.cluster_type == kInput ? input_index++ : i;
      chainers.push_back({id++, &block, index});
    }
  return chainers;
}

std::string LiveName(const TemplateChainer& chainer) {
  const ChainerBlock& block = *chainer.block;
  if (!block.live_name) return "";
  // Input names belong to indexes 0 to 3 only; the block holds just those.
  char name[64];
  std::snprintf(name, sizeof name, block.live_name, chainer.index + block.name_offset);
  return name;
}

int32_t LivePreset(const TemplateChainer& chainer) {
  const ChainerBlock& block = *chainer.block;
  return block.preset_per_index ? block.live_preset + chainer.index : block.live_preset;
}

std::string Int(int64_t value) { return std::to_string(value); }

// The key of de-duplicated preset and routes rows: SHA3-256 as lower-case hex.
std::string Digest(const std::string& text) {
  char hex[65];
  if (!KO_UTIL_NS::sha3_256_hex(text.data(), text.size(), hex))
    throw std::runtime_error("TCPRD9i::mixer_template - SHA3-256 digest failed");
  return hex;
}

}  // namespace

std::string SqlTextLiteral(const std::string& text) {
  std::string body;
  bool has_line_feed = false;
  for (char c : text) {
    if (c == '\'') {
      body += "''";
    } else if (c == '\n') {
      body += "\\n";
      has_line_feed = true;
    } else {
      body += c;
    }
  }
  if (!has_line_feed) return "'" + body + "'";
  return "replace('" + body + "', '\\n', char(10))";
}

std::string TemplateSessionRowsSql() {
  const std::vector<TemplateChainer> chainers = Chainers();
  std::string sql;
  sql.reserve(160 * 1024);

  for (const TemplateChainer& c : chainers) {
    const ChainerBlock& b = *c.block;
    sql += "INSERT INTO `chainer` (`id`, `name`, `cluster_type`, `cluster_type_index`, `num_inputs`, "
           "`num_outputs`, `input_stem_format`, `output_stem_format`) VALUES (" +
           Int(c.id) + ", '', " + Int(b.cluster_type) + ", " + Int(c.index) + ", " +
           Int(b.num_inputs) + ", " + Int(b.num_outputs) + ", " + Int(b.input_stem_format) + ", " +
           Int(b.output_stem_format) + ");\n";
  }
  for (const TemplateChainer& c : chainers)
    sql += "INSERT INTO `plug` (`id`, `chainer_id`, `slot`, `plugin_name`, `plugin_id`, `disabled`, "
           "`recall_safe`, `side_chain`, `hot_plugin`, `vendor_name`, `plug_role`, `ignore_latency`) "
           "VALUES (" +
           Int(c.id) + ", " + Int(c.id) + ", -1, '', '', 0, 0, 0, -1, '', 0, 0);\n";

  const int64_t snapshot_rows = 2 * static_cast<int64_t>(chainers.size());
  sql += "INSERT INTO `internal_routes` (`id`, `hash`, `ref_count`, `routes`) VALUES (0, '" +
         Digest("") + "', " + Int(snapshot_rows) + ", '');\n";

  for (const TemplateChainer& c : chainers) {
    const char* const insert =
        "INSERT INTO `snapshot_chainer` (`id`, `chainer_id`, `snapshot_id`, `name`, "
        "`internal_routes_id`, `preset_name`) VALUES (";
    sql += insert + Int(2 * c.id) + ", " + Int(c.id) + ", -2, '', 0, '');\n";
    sql += insert + Int(2 * c.id + 1) + ", " + Int(c.id) + ", -1, " + SqlTextLiteral(LiveName(c)) +
           ", 0, '');\n";
  }

  for (const TemplatePreset& preset : TemplatePresets())
    sql += "INSERT INTO `plugin_preset` (`id`, `hash`, `ref_count`, `preset`) VALUES (" +
           Int(preset.id) + ", '" + Digest(preset.text) + "', " +
           Int(preset.ref_count) + ", " + SqlTextLiteral(preset.text) + ");\n";

  for (const TemplateChainer& c : chainers) {
    const char* const insert =
        "INSERT INTO `snapshot_plugin` (`id`, `plug_id`, `preset_id`, `snapshot_id`, "
        "`setup_type_id`, `bypass`, `mute`, `docked`, `fw_posx`, `fw_posy`, `fw_always_on_top`) "
        "VALUES (";
    sql += insert + Int(2 * c.id) + ", " + Int(c.id) + ", 0, -2, -1, 0, 0, 1, -9999, -9999, 0);\n";
    sql += insert + Int(2 * c.id + 1) + ", " + Int(c.id) + ", " + Int(LivePreset(c)) +
           ", -1, -1, 0, 0, 1, -9999, -9999, 0);\n";
  }
  return sql;
}

}  // namespace mixer_template
}  // namespace TCPRD9i
