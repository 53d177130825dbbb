/*
 * Parses plug-in chain presets. PresetChunkXmlHanlder sits on a PresetChunkXMLTree element and
 * passes each event to its XmlHanlderWriter base, which writes into chain->preset. It also routes
 * events, by path relative to the chunk, to its own child value handlers, which fill
 * chain->plugin_name and a working slot record. When a slot element ends, its record is appended
 * to chain->plugs if it has a plugin_id. The free functions build short-lived parsers around these
 * handlers to read a chain preset string, a Channel preset, or only the rack mute and bypass
 * flags.
 */
#include "rack_session/xml/chain_preset.h"

#include <boost/algorithm/string/trim.hpp>

#include "rack_session/xml/number_text.h"
#include "rack_session/xml/value_handler.h"

namespace tc_session {

namespace {

// These paths are relative to the handler's own element.
const char* const kChunk = "/PresetChunkXMLTree";
const char* const kSlot = "/PresetChunkXMLTree/Preset/PresetData/PluginSpecificXMLData/slot";
const char* const kSetup = "/PresetChunkXMLTree/Preset/PresetData";

// An XmlHanlder that does nothing, registered where no element is.
class RackOnlyXmlHanlder : public XmlHanlder {
 public:
  // Built with a null parser, so it can call nothing on one.
  RackOnlyXmlHanlder() : XmlHanlder(nullptr) {}
};

}  // namespace

// skip_slot_path and slot_path are the same slot path. The structural paths are the wrapper
// elements whose character data is not written.
PresetChunkXmlHanlder::PresetChunkXmlHanlder(WSChainer* chain)
    : XmlHanlderWriter(&chain->preset),
      chain(chain),
      structural_paths{kChunk, "/PresetChunkXMLTree/Preset", "/PresetChunkXMLTree/Preset/PresetHeader",
                       kSetup, "/PresetChunkXMLTree/Preset/PresetData/PluginSpecificXMLData"},
      skip_slot_path(kSlot),
      setup_path(kSetup),
      slot_path(kSlot) {
  slot.slot = -1;
  slot.setup_type_id = 0;
  // setup_type_id 0 is the value that SETUP_A maps to below.
  slot.docked = true;
  const std::string s = kSlot;
  register_child_handler("/PresetChunkXMLTree/Preset/PresetHeader/PluginName",
                         new TextValueXmlHanlder(&chain->plugin_name));
  register_child_handler(s + "/slot_data/plugin_preset", new TextValueXmlHanlder(&slot.preset));
  register_child_handler(s + "/slot_data/plugin_name", new TextValueXmlHanlder(&slot.plugin_name));
  register_child_handler(s + "/slot_data/plugin_id", new TextValueXmlHanlder(&slot.plugin_id));
  register_child_handler(s + "/slot_data/plugin_bypass", new BoolValueXmlHanlder(&slot.bypass));
  register_child_handler(s + "/slot_data/plugin_disabled", new BoolValueXmlHanlder(&slot.disabled));
  register_child_handler(s + "/slot_data/plugin_side_chain", new BoolValueXmlHanlder(&slot.side_chain));
  register_child_handler(s + "/slot_recall_safe", new BoolValueXmlHanlder(&slot.recall_safe));
  register_child_handler(s + "/slot_hot_plugin", new IntValueXmlHanlder(&slot.hot_plugin));
  register_child_handler(s + "/slot_data/plugin_vendor", new TextValueXmlHanlder(&slot.vendor_name));
  // The registrations set their targets to defaults; a fresh slot keeps -1.
  slot.hot_plugin = -1;
}

void PresetChunkXmlHanlder::register_child_handler(const std::string& relative, IXmlHanlder* handler) {
  // Keyed by relative path; registering the same path again replaces the earlier handler and
  // releases it.
  children[relative] = boost::shared_ptr<IXmlHanlder>(handler);
}

// setup_type_id (set from the enclosing PresetData), docked and vendor_name are left as they are,
// so they carry over to the next slot.
void PresetChunkXmlHanlder::reset_slot_record() {
  slot.slot = -1;
  slot.plugin_name.clear();
  slot.plugin_id.clear();
  slot.preset.clear();
  slot.disabled = slot.side_chain = slot.recall_safe = slot.bypass = slot.mute = false;
  slot.hot_plugin = -1;
}

void PresetChunkXmlHanlder::start_element(const char* name, const char** attributes) {
  // Depth 0 means the chunk's root is starting, so each chunk replaces the chain's preset, name
  // and plugs instead of appending to them.
  if (depth == 0) {
    chain->preset.clear();
    chain->plugin_name.clear();
    chain->plugs.clear();
    slot.setup_type_id = 0;
    reset_slot_record();
  }
  // The base call runs first so that relative_path names this element before the child lookup.
  XmlHanlderWriter::start_element(name, attributes);
  auto found = children.find(relative_path);
  IXmlHanlder* child = found == children.end() ? nullptr : found->second.get();
  if (child) child->start_element(name, attributes);
  // A null is pushed too, so end_element pops in step with every start.
  child_stack.push_back(child);
  if (relative_path == setup_path) {
    slot.setup_type_id = 0;
    if (const char* setup = find_attribute("Setup", attributes)) {
      // SETUP_A gives 0, any other value gives 1, and a missing attribute leaves 0.
      slot.setup_type_id = std::string(setup) == "SETUP_A" ? 0 : 1;
    }
  } else if (relative_path == slot_path) {
    reset_slot_record();
    if (const char* index = find_attribute("index", attributes)) {
      // Without an index attribute the slot keeps the -1 set by reset_slot_record.
      slot.slot = parse_int_text(index);
    }
  }
}

void PresetChunkXmlHanlder::finish_slot() {
  boost::algorithm::trim(slot.preset);
  if (!slot.plugin_id.empty()) chain->plugs.push_back(slot);
}

void PresetChunkXmlHanlder::end_element(const char* name) {
  // The child ends and the slot is finished before the base end_element, while relative_path still
  // names this element.
  if (!child_stack.empty()) {
    if (IXmlHanlder* child = child_stack.back()) child->end_element(name);
    child_stack.pop_back();
  }
  if (relative_path == slot_path) finish_slot();
  XmlHanlderWriter::end_element(name);
}

void PresetChunkXmlHanlder::character_data(const char* text, int length) {
  // Character data is not written while inside structural elements, but it still reaches the
  // active child handler.
  if (structural_paths.count(relative_path) == 0) XmlHanlderWriter::character_data(text, length);
  if (!child_stack.empty()) {
    if (IXmlHanlder* child = child_stack.back()) child->character_data(text, length);
  }
}

// True for ".../slot" and anything below it such as ".../slot/slot_data"; ".../slots" does not
// match, because the next character must be '/'.
bool PresetChunkXmlHanlder::is_excluded() {
  return relative_path == skip_slot_path ||
         (relative_path.size() > skip_slot_path.size() &&
          relative_path.compare(0, skip_slot_path.size(), skip_slot_path) == 0 &&
          relative_path[skip_slot_path.size()] == '/');
}

ChainerXmlHanlder::ChainerXmlHanlder(ISessionXmlParser* p, WSChainer* chain) : XmlHanlder(p) {
  p->register_handler("/Channel/PresetChunkXMLTree", new PresetChunkXmlHanlder(chain), 1);
}

// Both flags are cleared first, so an absent element reads as false. Each flag is registered under
// both root spellings.
ChainerMuteBypassPresetParser::ChainerMuteBypassPresetParser(bool* bypass, bool* mute) {
  *bypass = false;
  *mute = false;
  register_handler("/PresetXMLTree/Preset/PresetData/PluginSpecificXMLData/rack_mute",
                   new BoolValueXmlHanlder(mute), 0);
  register_handler("/PresetChunkXMLTree/Preset/PresetData/PluginSpecificXMLData/rack_mute",
                   new BoolValueXmlHanlder(mute), 0);
  register_handler("/PresetXMLTree/Preset/PresetData/PluginSpecificXMLData/rack_bypass",
                   new BoolValueXmlHanlder(bypass), 0);
  register_handler("/PresetChunkXMLTree/Preset/PresetData/PluginSpecificXMLData/rack_bypass",
                   new BoolValueXmlHanlder(bypass), 0);
}

void parse_chain_preset(SqliteTCSession* /*session*/, const std::string& preset, WSChainer& chain) {
  XmlParser parser;
  // Each root spelling gets its own chunk handler, writing into the same chain.
  parser.register_handler("/", new RackOnlyXmlHanlder(), 0);
  parser.register_handler("/PresetChunkXMLTree", new PresetChunkXmlHanlder(&chain), 1);
  parser.register_handler("/PresetXMLTree", new PresetChunkXmlHanlder(&chain), 1);
  parser.parse_xml_text(preset);
}

void parse_chainer_preset_text(SqliteTCSession* session, WSChainer& chain, const char* preset) {
  ChainerPresetParser parser(session);
  parser.register_handler("/Channel", new ChainerXmlHanlder(&parser, &chain), 0);
  // A null preset is parsed as empty text.
  parser.parse_xml_text(preset ? preset : "");
}

void parse_mute_bypass_text(const char* preset, bool& bypass, bool& mute) {
  ChainerMuteBypassPresetParser parser(&bypass, &mute);
  parser.parse_xml_text(preset ? preset : "");
}

}  // namespace tc_session
