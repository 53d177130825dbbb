// Op 29: the rack session's automixer (one plug-in over up to 64 channels)
// becomes a master plug-in on the AutoMixAll chainer, a group plug-in on each
// of the three AutoMix chainers and a channel plug-in on the chainer of every
// rack that outputs an active channel. Every source preset is split into 68
// plug-in presets written from fixed templates; states are written per
// snapshot and find their preset by digest, since equal texts share a row.
#include "rack_import/ops/automixer_ops.h"

#include "rack_import/cpu.h"
#include "rack_import/dbio/io_errors.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/op_values.h"
#include "rack_import/ops/preset_rows.h"
#include "rack_import/rack_preset/prd9i_rack_preset.h"

#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>

namespace TCPRD9i {

namespace {

// Used as cluster_type values: AddQuorraBusPlugs needs exactly one chainer with the first value
// and exactly three with the second.
constexpr int64_t kAutoMixAllCluster = 20;
constexpr int64_t kAutoMixCluster = 19;

// The three templates differ in plug-in name, code and the trailing spaces
// after the closing root tag.
std::string QuorraTemplate(const char* plugin_name, const char* code, int trailing_spaces) {
  // The text holds exactly two %s placeholders, setup A's parameters first and setup B's second,
  // which ReplacePlaceholders fills in that order. After the root tag come trailing_spaces spaces,
  // a newline and four spaces.
  return std::string("\n<PresetChunkXMLTree version=\"2\">\n") +
         "    <Preset Name=\"\" GenericType=\"QRXA\">\n"
         "        <PresetHeader>\n"
         "            <PluginName>" + plugin_name + "</PluginName>\n"
         "            <PluginSubComp>" + code + "</PluginSubComp>\n"
         "            <PluginVersion>10.0.0.13</PluginVersion>\n"
         "            <ActiveSetup>SETUP_A</ActiveSetup>\n"
         "            <ReadOnly>true</ReadOnly>\n"
         "        </PresetHeader>\n"
         "        <PresetData Setup=\"SETUP_A\">\n"
         "            <Parameters Type=\"RealWorld\">%s</Parameters>\n"
         "        </PresetData>\n"
         "        <PresetData Setup=\"SETUP_B\">\n"
         "            <Parameters Type=\"RealWorld\">%s</Parameters>\n"
         "        </PresetData>\n"
         "    </Preset>\n"
         "</PresetChunkXMLTree>" + std::string(static_cast<size_t>(trailing_spaces), ' ') + "\n    ";
}

// Each template is built once, on first use, and then shared.
const std::string& MasterTemplate() {
  static const std::string text = QuorraTemplate("QuorraMaster", "QRXM", 8);
  return text;
}
const std::string& GroupTemplate() {
  static const std::string text = QuorraTemplate("QuorraGroup", "QRXG", 8);
  return text;
}
const std::string& AgentTemplate() {
  static const std::string text = QuorraTemplate("QuorraAgent", "QRXS", 16);
  return text;
}

// Each list gives 20 output positions, each a parameter index in a setup or -1 for '*'. Group g
// reads 8 + g and 11 + g, so group 2 reads 10 and 13.
QuorraIndexList MasterIndexes() {
  return {0, 1, 2, 3, 5, 6, 7, -1, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 976};
}
QuorraIndexList GroupIndexes(int32_t g) {
  return {0, 1, 2, 3, 5, 6, 7, 8 + g, 11 + g, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 976};
}
// Several blocks are offset by the channel: channel 3 reads 19, 83, 275, 339, 403, 531, 787 and
// 915 in positions 10 to 18, with 16 fixed at '*'.
QuorraIndexList AgentIndexes(int32_t c) {
  return {0,      1,       2,       3,       5,       6,       7,  -1,      -1,      14,
          16 + c, 80 + c, 272 + c, 336 + c, 400 + c, 528 + c, -1, 784 + c, 912 + c, 976};
}

const PresetConverter::PresetParameter* ParameterAt(const PresetConverter::SetupData& setup,
                                                    int32_t index) {
  // An index outside the setup, or a parameter without a value, gives null, and
  // FormatQuorraParameters writes '*' for it.
  if (index < 0 || static_cast<size_t>(index) >= setup.parameters.size()) return nullptr;
  const PresetConverter::PresetParameter& parameter = setup.parameters[static_cast<size_t>(index)];
  return parameter.has_value ? &parameter : nullptr;
}

std::string ReplacePlaceholders(const std::string& text, const std::string& first,
                                const std::string& second) {
  std::string result;
  const size_t a = text.find("%s");
  // The second search starts after the first placeholder, so adjacent placeholders are found. For
  // "a%sb%sc" with X and Y the result is "aXbYc".
  const size_t b = text.find("%s", a + 2);
  result.append(text, 0, a).append(first).append(text, a + 2, b - a - 2).append(second);
  result.append(text, b + 2, std::string::npos);
  return result;
}

// std::to_string gives plain decimal digits, with a minus sign for negative values; these are
// pasted into SQL text.
std::string Decimal(int64_t value) { return std::to_string(value); }

const QuorraPresetSet& PresetSetOf(const std::map<int64_t, QuorraPresetSet>& presets, int64_t id) {
  auto found = presets.find(id);
  // The same exception a map's at throws. It reaches a state whose preset_id names a preset that
  // ConvertQuorraPresets skipped or never saw.
  if (found == presets.end()) throw std::out_of_range(kInvalidMapKey);
  return found->second;
}

// The first row's first column of a query with one bound digest.
int64_t PresetIdOfDigest(CpuCx& cx, const std::string& digest) {
  // Equal preset texts share a row, so the digest from WritePresetRow finds that one row. Get(0,
  // 0) throws std::out_of_range when no row matches.
  Statement select = cx.destination.CreateStatement("SELECT id FROM plugin_preset WHERE hash=?");
  select.Bind(0, Text(digest));
  select.Run();
  return AsInt(select.Get(0, 0));
}

// The rack whose outputs hold channel c, -1 when none does.
int64_t RackOfChannel(CpuCx& cx, int32_t channel) {
  // Matches when out_channel <= channel <= out_channel + num_outputs - 1. A rack at out_channel 4
  // with num_outputs 2 holds channels 4 and 5. Without ORDER BY, the first matching row is taken.
  Statement select = cx.source.CreateStatement("SELECT number FROM rack WHERE " +
                                               Decimal(channel) +
                                               " BETWEEN out_channel AND (out_channel + num_outputs - 1)");
  select.Run();
  return select.NumRows() == 0 ? -1 : AsInt(select.Get(0, 0));
}

}  // namespace

std::string FormatQuorraParameters(const PresetConverter::SetupData& setup,
                                   const QuorraIndexList& indexes) {
  std::ostringstream text;
  // The classic locale keeps the numbers free of digit grouping and of locale-specific decimal
  // marks.
  text.imbue(std::locale::classic());
  for (size_t k = 0; k < indexes.size(); ++k) {
    const PresetConverter::PresetParameter* parameter = ParameterAt(setup, indexes[k]);
    // -1 is tested as well as null, though ParameterAt already returns null for it.
    if (indexes[k] == -1 || !parameter)
      text << '*';
    else
      text << parameter->value;
    // A newline follows position 10 and a space follows every other value. The 20 values therefore
    // form a line of 11 and a line of 9, and the second line ends with a space before the final
    // newline.
    text << (k == 10 ? '\n' : ' ');
  }
  text << '\n';
  return text.str();
}

std::string FillQuorraPresetTemplate(const PresetConverter::PRD9iRackPreset& preset,
                                     const std::string& preset_template,
                                     const QuorraIndexList& indexes) {
  return ReplacePlaceholders(preset_template, FormatQuorraParameters(preset.setup_a, indexes),
                             FormatQuorraParameters(preset.setup_b, indexes));
}

std::string MakeQuorraMasterPreset(const PresetConverter::PRD9iRackPreset& preset) {
  return FillQuorraPresetTemplate(preset, MasterTemplate(), MasterIndexes());
}

std::string MakeQuorraGroupPreset(const PresetConverter::PRD9iRackPreset& preset, int32_t group) {
  return FillQuorraPresetTemplate(preset, GroupTemplate(), GroupIndexes(group));
}

std::string MakeQuorraAgentPreset(const PresetConverter::PRD9iRackPreset& preset, int32_t channel,
                                  bool* active) {
  // Only "SETUP_B" picks setup B; any other active-setup text, empty included, picks setup A.
  const PresetConverter::SetupData& setup =
      preset.header.active_setup == "SETUP_B" ? preset.setup_b : preset.setup_a;
  const PresetConverter::PresetParameter* parameter = ParameterAt(setup, 16 + channel);
  *active = parameter && parameter->value == 0;
  return FillQuorraPresetTemplate(preset, AgentTemplate(), AgentIndexes(channel));
}

std::map<int64_t, QuorraPresetSet> ConvertQuorraPresets(CpuCx& cx) {
  std::map<int64_t, QuorraPresetSet> presets;
  Statement select = cx.source.CreateStatement("SELECT id, preset FROM quorra_plugin_preset");
  select.Run();
  // Each converted preset takes 68 consecutive ids from this variable: the master at next, the
  // groups at next + 1 to next + 3 and the agents from next + 4. Starting at 100, agent 0 gets 104
  // and the variable ends at 168. A skipped preset takes no ids.
  int64_t next = AsInt(cx.op_context.variables["free_plugin_preset_id"]);
  for (size_t row = 0; row < select.NumRows(); ++row) {
    const int64_t id = AsInt(select.Get(row, 0));
    // A NULL preset column reads as an empty cell, which stops the whole conversion, unlike a
    // malformed text below, which is only skipped.
    if (select.Get(row, 1).empty())
      throw std::runtime_error("TCPRD9i::ConvertQuorraPresets() - quorra_plugin_preset row id " + std::to_string(id) +
                               " has no preset text (NULL)");
    const std::string& text = AsText(select.Get(row, 1));
    PresetConverter::PRD9iRackPreset preset;
    const int result = preset.ReadPresetChunk(text);
    if (result != 0) {
      cx.op_context.notes.emplace_back(
          __FILE__, 1820, "TCPRD9i::ConvertQuorraPresets", 1,
          "Cannot convert Quorra preset with id: %llu, format is bad, error code: %d",
          static_cast<unsigned long long>(id), result);
      // The preset is skipped with a note, so its id is absent from the map and any state naming
      // it throws in PresetSetOf.
      cx.op_context.flags |= OpCx::kHasNote;
      continue;
    }
    QuorraPresetSet set;
    // The digest is kept rather than the id, because each state later finds its preset row by
    // hash.
    set.master_digest = WritePresetRow(cx, next, MakeQuorraMasterPreset(preset));
    for (int32_t g = 0; g < 3; ++g)
      set.group_digests[g] = WritePresetRow(cx, next + 1 + g, MakeQuorraGroupPreset(preset, g));
    for (int32_t c = 0; c < kQuorraChannels; ++c) {
      bool active = false;
      set.agent_digests[c] = WritePresetRow(cx, next + 4 + c, MakeQuorraAgentPreset(preset, c, &active));
      set.agent_active[c] = active;
    }
    presets[id] = set;
    next += 68;
  }
  // Written back so that later writers of plugin_preset continue after the ids taken here.
  cx.op_context.variables["free_plugin_preset_id"] = next;
  return presets;
}

QuorraBusPlugs AddQuorraBusPlugs(CpuCx& cx) {
  // Left with added false when the chainers do not match, so the caller stops before any state is
  // written.
  QuorraBusPlugs bus;
  Statement master = cx.destination.CreateStatement("SELECT id FROM chainer WHERE cluster_type = " +
                                                    Decimal(kAutoMixAllCluster));
  master.Run();
  // Exactly one master chainer is required, and three group chainers below; otherwise nothing is
  // inserted here.
  if (master.NumRows() != 1) return bus;
  // Ordered by id, so group plug g sits on the chainer with the g-th lowest id and later receives
  // group_digests[g].
  Statement groups = cx.destination.CreateStatement("SELECT id FROM chainer WHERE cluster_type = " +
                                                    Decimal(kAutoMixCluster) + " ORDER BY id");
  groups.Run();
  if (groups.NumRows() != 3) return bus;

  const std::string insert =
      "INSERT INTO plug(chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
      "side_chain, hot_plugin, vendor_name,  plug_role) VALUES(";
  cx.destination.ExecuteSQL(insert + Decimal(AsInt(master.Get(0, 0))) +
                            ", 0, 'QuorraMaster', 'QRXM', 0, 0, 0, -1, 'Korvo', 64)");
  // The row id is read straight after each insert, before the next statement runs on the
  // connection.
  bus.master = cx.destination.LastInsertRowId();
  for (size_t g = 0; g < 3; ++g) {
    cx.destination.ExecuteSQL(insert + Decimal(AsInt(groups.Get(g, 0))) +
                              ", 0, 'QuorraGroup', 'QRXG', 0, 0, 0, -1, 'Korvo', 32)");
    bus.groups[g] = cx.destination.LastInsertRowId();
  }
  bus.added = true;
  return bus;
}

std::map<int64_t, int64_t> AddQuorraSpeechPlugs(CpuCx& cx,
                                                const std::map<int64_t, QuorraPresetSet>& presets) {
  // A set, so each rack gets at most one speech plug even when several channels or presets point
  // to it; racks are visited in ascending number.
  std::set<int64_t> racks;
  for (const auto& entry : presets)
    for (int32_t c = 0; c < kQuorraChannels; ++c) {
      if (!entry.second.agent_active[c]) continue;
      const int64_t rack = RackOfChannel(cx, c);
      if (rack != -1) racks.insert(rack);
    }
  std::map<int64_t, int64_t> plugs;
  for (int64_t rack : racks) {
    // The rack number from RackOfChannel is written as chainer_id, in slot 8.
    cx.destination.ExecuteSQL(
        "INSERT INTO plug(chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
        "side_chain, hot_plugin, vendor_name, plug_role) VALUES(" +
        Decimal(rack) + ", 8, 'Quorra Speech', 'QRXS', 0, 0, 0, -1, 'Korvo', 16)");
    plugs[rack] = cx.destination.LastInsertRowId();
  }
  return plugs;
}

std::vector<std::pair<int32_t, int64_t>> QuorraChannelPlugs(
    CpuCx& cx, const std::map<int64_t, QuorraPresetSet>& presets, const std::map<int64_t, int64_t>& speech) {
  // A rack's channel plug-in carries the state of the first channel the rack
  // outputs that is active in some preset: the channel that gave the rack its
  // plug-in. One channel per rack, so a stereo rack does not get two states
  // per snapshot, and an inactive first channel does not hide an active one.
  std::vector<std::pair<int32_t, int64_t>> channels;
  std::set<int64_t> placed;
  // The loop stops once every rack with a speech plug has its channel.
  for (int32_t c = 0; c < kQuorraChannels && placed.size() < speech.size(); ++c) {
    bool active = false;
    for (const auto& entry : presets) active = active || entry.second.agent_active[c];
    if (!active) continue;
    const int64_t rack = RackOfChannel(cx, c);
    auto plug = speech.find(rack);
    // Racks without a plug and racks already placed are skipped. For a stereo rack on channels 4
    // and 5, both active, channel 4 is kept and 5 is dropped.
    if (plug == speech.end() || !placed.insert(rack).second) continue;
    channels.emplace_back(c, plug->second);
  }
  return channels;
}

namespace {

void OpConvertQuorra(CpuCx& cx) {
  const std::map<int64_t, QuorraPresetSet> presets = ConvertQuorraPresets(cx);
  // No preset converted: nothing else is written.
  if (presets.empty()) return;
  const QuorraBusPlugs bus = AddQuorraBusPlugs(cx);
  // Without the bus chainers, the preset rows already written stay, but no plugs or states are
  // added.
  if (!bus.added) return;
  const std::map<int64_t, int64_t> speech = AddQuorraSpeechPlugs(cx, presets);
  const std::vector<std::pair<int32_t, int64_t>> channels = QuorraChannelPlugs(cx, presets, speech);

  // snapshot_plugin ids continue from this variable and are written back below, so later ops go on
  // from there.
  int64_t next = AsInt(cx.op_context.variables["free_plug_snapshot_idx"]);
  std::vector<int64_t> disabled;
  Statement states = cx.source.CreateStatement(
      "SELECT id, snapshot_id, bypass, mute, preset_id, setup_type_id FROM snapshot_quorra_plugin");
  states.Run();
  for (size_t row = 0; row < states.NumRows(); ++row) {
    const int64_t snapshot = AsInt(states.Get(row, 1));
    const int64_t bypass = AsInt(states.Get(row, 2));
    const int64_t mute = AsInt(states.Get(row, 3));
    const int64_t preset_id = AsInt(states.Get(row, 4));
    const int64_t setup = AsInt(states.Get(row, 5));
    const QuorraPresetSet& set = PresetSetOf(presets, preset_id);

    // next is captured by reference, so consecutive states take consecutive ids across every
    // source row. Each row writes 4 states plus one per placed channel: with two channels, 6.
    auto write_state = [&](int64_t plug, const std::string& digest) {
      // One lookup query is run per state written.
      const int64_t preset = PresetIdOfDigest(cx, digest);
      cx.destination.ExecuteSQL(
          "INSERT INTO snapshot_plugin(id, plug_id, preset_id, snapshot_id, setup_type_id, bypass, "
          "mute, docked) VALUES(" +
          Decimal(next) + ", " + Decimal(plug) + ", " + Decimal(preset) + ", " + Decimal(snapshot) +
          ", " + Decimal(setup) + ", " + Decimal(bypass) + ", " + Decimal(mute) + ", 1)");
      ++next;
    };
    write_state(bus.master, set.master_digest);
    for (int32_t g = 0; g < 3; ++g) write_state(bus.groups[g], set.group_digests[g]);
    for (const auto& [channel, plug] : channels) {
      write_state(plug, set.agent_digests[channel]);
      // Only rows with snapshot_id -1 decide disabling. A plug may be pushed more than once, which
      // the IN list tolerates.
      if (snapshot == -1 && !set.agent_active[channel]) disabled.push_back(plug);
    }
  }
  cx.op_context.variables["free_plug_snapshot_idx"] = next;

  if (disabled.empty()) return;
  // A single UPDATE disables every collected plug at once.
  std::string update = "UPDATE plug SET disabled = 1 WHERE id IN (";
  for (size_t i = 0; i < disabled.size(); ++i) update += (i ? ", " : "") + Decimal(disabled[i]);
  cx.destination.ExecuteSQL(update + ")");
}

}  // namespace

// Registers the body for op 29, a W op in the program, so it is called once.
KO_REGISTER_WHOLE_OP(29, OpConvertQuorra);

}  // namespace TCPRD9i
