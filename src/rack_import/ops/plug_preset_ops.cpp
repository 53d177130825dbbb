// Ops 20 and 21: the rack's plug-in slots and their presets. A rack's own
// plug becomes the own plug of the chainer made from it; ordinary plug-ins
// follow the template's own plugs from id 156 on. Presets are de-duplicated
// by the digest of their text; rack channel presets are rewritten as mixer
// "Reset" channel presets first.
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/op_values.h"
#include "rack_import/rack_preset/prd9i_rack_preset.h"

#include "engine/presets/content_hash.h"
#include "rack_session/records/chain_records.h"

#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace TCPRD9i {

namespace {

// The template's own plugs of chainers 0 to 155 take ids 0 to 155.
constexpr int64_t kFirstOrdinaryPlugId = 156;

using DigestIds = std::map<std::string, int64_t>;

DigestIds& DigestMap(Blackboard& variables, const std::string& name) {
  boost::any& value = variables[name];
  if (value.empty()) value = DigestIds();
  return boost::any_cast<DigestIds&>(value);
}

void OpCopyPlugs(OpCx& cx) {
  AreaTable plug = cx.reader["plug"];
  IdMap& plugs = cx.id_maps["plug"];
  if (AsText(plug["plugin_name"].value) == "Tiercel" || AsInt(plug["slot"].value) == -1) {
    plugs.Set(cx.row_id, AsInt(cx.reader["rack"]["number"].value));
    cx.flags |= OpCx::kDropRow;
    return;
  }
  const int64_t hot = AsInt(plug["hot_plugin"].value);
  if (!tc_session::IsHotPluginNumber(hot)) {
    AreaTable rack = cx.reader["rack"];
    RefuseHotPluginNumber("TCPRD9i::OpCopyPlugs()",
                          "rack \"" + AsText(rack["name"].value) + "\" (number " +
                              std::to_string(AsInt(rack["number"].value)) + "), slot " +
                              std::to_string(AsInt(plug["slot"].value)) + " (\"" +
                              AsText(plug["plugin_name"].value) + "\")",
                          hot);
  }
  auto was_set = cx.variables.find("plug_mapper_was_set");
  if (was_set == cx.variables.end() || was_set->second.type() != typeid(bool) ||
      !boost::any_cast<bool>(was_set->second)) {
    plugs.Set(cx.row_id, kFirstOrdinaryPlugId);
    cx.variables["plug_mapper_was_set"] = true;
  }
  cx.CopyRowAndMapKey();
  cx.writer["plug"]["chainer_id"].value = cx.id_maps["rack"].At(AsInt(plug["chainer_id"].value));
}

void ConvertRackPreset(OpCx& cx, const std::string& text) {
  PresetConverter::PRD9iRackPreset preset;
  if (!preset.LoadFromXML(text, cx.notes)) cx.flags |= OpCx::kHasNote;
  const std::string converted = preset.BuildResetPreset();
  const std::string digest = GetContentHashString(converted);
  DigestIds& hashes = DigestMap(cx.variables, "MSCRHashes");
  IdMap& ids = cx.id_maps[cx.op->table];
  int64_t new_id;
  auto found = hashes.find(digest);
  if (found == hashes.end()) {
    new_id = ids.Allocate(cx.row_id);
    hashes[digest] = new_id;
  } else {
    new_id = found->second;
    ids.Set(cx.row_id, new_id);
  }
  // Kept even when the digest was seen: the commit then updates that row
  // with the same values.
  AreaTable out = cx.writer["plugin_preset"];
  out["id"].value = new_id;
  out["hash"].value = digest;
  out["ref_count"].value = int64_t(1);
  out["preset"].value = converted;
}

void OpCopyPluginPresets(OpCx& cx) {
  IdMap& ids = cx.id_maps["plugin_preset"];
  if (ids.Forward().empty())
    ids.Set(cx.row_id, AsInt(cx.variables["free_plugin_preset_id"]));

  AreaTable source = cx.reader["plugin_preset"];
  if (source["preset"].value.empty())
    throw std::runtime_error("TCPRD9i::OpCopyPluginPresets() - plugin_preset row id " + std::to_string(cx.row_id) +
                             " has no preset text (NULL)");
  const std::string& text = AsText(source["preset"].value);
  if (text.find("GenericType=\"MSCR\"") != std::string::npos) {
    ConvertRackPreset(cx, text);
  } else {
    const std::string digest = GetContentHashString(text);
    DigestIds& hashes = DigestMap(cx.variables, "plugin_preset_hashes");
    auto found = hashes.find(digest);
    if (text.empty()) {
      // The template's row 0 is the empty preset.
      cx.flags |= OpCx::kDropRow;
      ids.Set(cx.row_id, 0);
    } else if (found == hashes.end()) {
      AreaTable out = cx.writer["plugin_preset"];
      out["hash"].value = digest;
      out["preset"].value = text;
      out["ref_count"].value = source["ref_count"].value;
      const int64_t new_id = ids.Allocate(cx.row_id);
      out["id"].value = new_id;
      hashes[digest] = new_id;
    } else {
      cx.flags |= OpCx::kDropRow;
      ids.Set(cx.row_id, found->second);
    }
  }
  cx.variables["free_plugin_preset_id"] = ids.NextId();
}

}  // namespace

KO_REGISTER_ROW_OP(20, OpCopyPlugs);
KO_REGISTER_ROW_OP(21, OpCopyPluginPresets);

}  // namespace TCPRD9i
