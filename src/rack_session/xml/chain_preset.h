// Reading chain-preset chunks: PresetChunkXmlHanlder keeps a chunk's XML
// without its slot elements as the chain's preset and reads each slot into a
// WSPlug; the parsers below run it, or the rack mute/bypass reader, over a
// text.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>

#include <boost/shared_ptr.hpp>

#include "rack_session/records/chain_records.h"
#include "rack_session/xml/xml_parser.h"
#include "rack_session/xml/xml_writer.h"

namespace tc_session {

class PresetChunkXmlHanlder : public XmlHanlderWriter {
 public:
  explicit PresetChunkXmlHanlder(WSChainer* chain);

  void start_element(const char* name, const char** attributes) override;
  void end_element(const char* name) override;
  void character_data(const char* text, int length) override;
  bool is_excluded() override;

  void register_child_handler(const std::string& relative_path, IXmlHanlder* handler);

 private:
  void reset_slot_record();
  void finish_slot();

  WSChainer* chain;
  std::set<std::string> structural_paths;
  std::string skip_slot_path;
  std::string setup_path;
  std::string slot_path;
  std::map<std::string, boost::shared_ptr<IXmlHanlder>> children;
  std::deque<IXmlHanlder*> child_stack;
  WSPlug slot;
};

// A parser with a session slot for the chain-preset readers.
class ChainerPresetParser : public ISessionXmlParser {
 public:
  explicit ChainerPresetParser(SqliteTCSession* db) : db(db) {}
  SqliteTCSession* session() override { return db; }

 private:
  SqliteTCSession* db;
};

// Holds the chain record of a "Channel" document and registers the chunk
// handler below it.
class ChainerXmlHanlder : public XmlHanlder {
 public:
  ChainerXmlHanlder(ISessionXmlParser* parser, WSChainer* chain);
};

class ChainerMuteBypassPresetParser : public XmlParser {
 public:
  ChainerMuteBypassPresetParser(bool* bypass, bool* mute);
};

// A chain preset whose root is "PresetChunkXMLTree" or "PresetXMLTree".
void parse_chain_preset(SqliteTCSession* session, const std::string& preset, WSChainer& chain);
// A chain preset whose root is "Channel" (chunk at "/Channel/PresetChunkXMLTree").
void parse_chainer_preset_text(SqliteTCSession* session, WSChainer& chain, const char* preset);
// The rack_bypass and rack_mute flags of a chain preset (false when absent).
void parse_mute_bypass_text(const char* preset, bool& bypass, bool& mute);

}  // namespace tc_session
