// The element handlers of a tcxs session file. Each keeps the values of its
// element (filled by value handlers below it) and writes its rows when the
// element ends, so rows appear in the order elements end in the file. Value
// fields carry over from one sibling element to the next: only a value
// element that is present writes its field.
#include "rack_session/tcxs/tcxs_import.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include <boost/exception/info.hpp>
#include <boost/regex.hpp>
#include <boost/throw_exception.hpp>

#include "common/pass_index.h"
#include "rack_session/db/session_errors.h"
#include "rack_session/db/sqlite_tc_session.h"
#include "rack_session/db/statement_functions.h"
#include "rack_session/xml/chain_preset.h"
#include "rack_session/xml/number_text.h"
#include "rack_session/xml/value_handler.h"

namespace tc_session {

namespace {

const int kAutomixerRack = 501;

// Registers value handlers under the handler's own path.
struct Registrar {
  // Each target's full path is base plus child, e.g. "/TiercelSession" + "/Application"; the
  // handler is created with new and handed to the parser.
  ISessionXmlParser* parser;
  std::string base;
  void text(const char* child, std::string* target) {
    parser->register_handler((base + child).c_str(), new TextValueXmlHanlder(target), 0);
  }
  void integer(const char* child, int* target) {
    parser->register_handler((base + child).c_str(), new IntValueXmlHanlder(target), 0);
  }
  void real(const char* child, double* target) {
    parser->register_handler((base + child).c_str(), new DoubleValueXmlHanlder(target), 0);
  }
  void flag(const char* child, bool* target) {
    parser->register_handler((base + child).c_str(), new BoolValueXmlHanlder(target), 0);
  }
};

// Handles the root element. Its values come from direct children and from SystemInventory.
class TiercelSessionXmlHanlder : public SessionXmlHanlder {
 public:
  explicit TiercelSessionXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession"};
    r.text("/Application", &application);
    r.real("/SpeedOfSound", &speed_of_sound);
    r.real("/MonitorLevel", &monitor_level);
    r.integer("/SamplingRate", &sampling_rate);
    r.integer("/BufferSize", &buffer_size);
    r.integer("/SystemInventory/NetworkBufferSize", &network_buffer_size);
    r.integer("/SystemInventory/DriverBufferSize", &driver_buffer_size);
  }
  // The root closes last, so this info row is written after every other element's rows. Any value
  // the file lacks keeps its initial 0 or empty text. The last argument is always empty.
  void end_element(const char*) override {
    parser->session()->update_info_from_session(application, speed_of_sound, monitor_level, sampling_rate,
                                                buffer_size, network_buffer_size, driver_buffer_size, "");
  }

 private:
  std::string application;
  double speed_of_sound = 0.0;
  double monitor_level = 0.0;
  int sampling_rate = 0, buffer_size = 0, network_buffer_size = 0, driver_buffer_size = 0;
};

class VantorXmlHanlder : public SessionXmlHanlder {
 public:
  explicit VantorXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/Vantors/Vantor"};
    r.text("/Description", &description);
    r.text("/Version", &version);
    r.text("/VantorPath", &path);
    r.text("/PluginsFolderPath", &plugins_folder_path);
    r.integer("/Selected", &selected);
    r.text("/Vendor", &vendor);
  }
  void end_element(const char*) override {
    // Any nonzero Selected counts as selected.
    parser->session()->insert_vantor(description, version, path, plugins_folder_path, selected != 0, vendor);
  }

 private:
  std::string description, version, path, plugins_folder_path;
  int selected = 0;
  std::string vendor;
};

// A single instance handles every Group element in the file, so stored spans the whole import.
class GroupXmlHanlder : public SessionXmlHanlder {
 public:
  explicit GroupXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/Groups/Group"};
    r.integer("/Number", &number);
    r.text("/Name", &name);
    r.integer("/LatencyType", &latency_type);
    r.integer("/LatencyValueUnit", &latency_value_unit);
    r.integer("/LatencyValue_x10", &latency_value_x10);
  }
  void end_element(const char*) override {
    // The file counts groups from 1 and writes the sixteenth as 0.
    const int written = number;
    // Number 5 is stored as 4, Number 1 as 0, and Number 0 as 16.
    number = number == 0 ? 16 : number - 1;
    auto placed = stored.emplace(number, std::make_pair(written, name));
    // A stored number seen before throws before import_group. The groups already written stay,
    // because the caller owns the transaction.
    if (!placed.second) {
      BOOST_THROW_EXCEPTION(tc_session_refused_value_error() << tag_errinfo_tc_session_err_msg_error(
                                "group \"" + name + "\" (Number " + std::to_string(written) + ") and group \"" +
                                placed.first->second.second + "\" (Number " +
                                std::to_string(placed.first->second.first) + ") both become group number " +
                                std::to_string(number) + "; every group needs a number of its own"));
    }
    GroupInfo group{number, name, latency_type, latency_value_unit, latency_value_x10};
    parser->session()->import_group(group);
  }

 private:
  // Stored number -> the Number and name the file gave it.
  std::map<int, std::pair<int, std::string>> stored;
  int number = 0;
  std::string name;
  int latency_type = 0, latency_value_unit = 0, latency_value_x10 = 0;
};

class IOBoxXmlHanlder : public SessionXmlHanlder {
 public:
  explicit IOBoxXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/SystemInventory/IOBoxes/IOBox"};
    r.integer("/Assign", &assign);
    r.text("/MAC", &mac);
    r.text("/DeviceDescription", &description);
    r.text("/Version", &version);
    r.text("/BootVersion", &boot_version);
    r.integer("/ChannelCount", &channel_count);
  }
  void end_element(const char*) override {
    // The name argument (fifth) is left empty; DeviceNames elements set names by MAC. ChannelCount
    // fills both count arguments.
    IOBox device(assign, parse_mac_address(mac), version, description, std::string(), channel_count, channel_count,
                 boot_version, -1, -1);
    insert_device(*parser->session(), device);
  }

 private:
  int assign = 0;
  std::string mac, version, description, name, boot_version;
  int channel_count = 0;
};

class APAXmlHanlder : public SessionXmlHanlder {
 public:
  explicit APAXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/SystemInventory/APAs/APA"};
    r.integer("/Assign", &assign);
    r.text("/MAC", &mac);
    r.text("/Version", &version);
  }
  void end_element(const char*) override {
    // The description is fixed as "TSS" and both counts are 128; only the assign value, MAC and
    // version come from the file.
    TSS device(assign, parse_mac_address(mac), version, "TSS", std::string(), 128, 128);
    insert_device(*parser->session(), device);
  }

 private:
  int assign = 0;
  std::string mac, version, name;
};

class DAWXmlHanlder : public SessionXmlHanlder {
 public:
  explicit DAWXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/SystemInventory/DAWs/DAW"};
    r.integer("/Assign", &assign);
    r.text("/MAC", &mac);
    r.text("/Hostname", &hostname);
    r.integer("/ChannelCount", &channel_count);
  }
  void end_element(const char*) override {
    // The version is empty and the description fixed as "DAW"; ChannelCount fills both counts.
    Daw device(assign, parse_mac_address(mac), std::string(), "DAW", std::string(), channel_count, channel_count,
               hostname);
    insert_device(*parser->session(), device);
  }

 private:
  int assign = 0;
  std::string mac, name, hostname;
  int channel_count = 0;
};

class ConnectionXmlHanlder : public SessionXmlHanlder {
 public:
  explicit ConnectionXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/Connections/Connection"};
    r.integer("/OnOff", &on_off);
    r.integer("/SourceDevice/DeviceGender", &src[0]);
    r.integer("/SourceDevice/DeviceIndex", &src[1]);
    r.integer("/SourceDevice/FromChannel", &src[2]);
    r.integer("/SourceDevice/ToChannel", &src[3]);
    r.integer("/DestinationDevice/DeviceGender", &dst[0]);
    r.integer("/DestinationDevice/DeviceIndex", &dst[1]);
    r.integer("/DestinationDevice/FromChannel", &dst[2]);
    r.integer("/DestinationDevice/ToChannel", &dst[3]);
  }
  void end_element(const char*) override {
    // Each side is passed as gender, device index, first channel and last channel, in the order
    // src and dst are filled.
    parser->session()->import_connection(on_off != 0, src[0], src[1], src[2], src[3], dst[0], dst[1], dst[2], dst[3]);
  }

 private:
  int on_off = 0;
  int src[4] = {0, 0, 0, 0};
  int dst[4] = {0, 0, 0, 0};
};

class RackXmlHanlder : public SessionXmlHanlder {
 public:
  explicit RackXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    Registrar r{p, "/TiercelSession/Racks/Rack"};
    r.integer("/Number", &chain.number);
    r.text("/Name", &chain.name);
    r.integer("/Group", &chain.group_number);
    r.integer("/Mode", &chain.mode);
    r.integer("/InChannel", &chain.in_channel);
    r.integer("/OutChannel", &chain.out_channel);
    r.integer("/SideChainChannel", &chain.side_chain_channel);
    r.flag("/Active", &chain.active);
    r.flag("/Bypassed", &chain.bypass);
    r.flag("/Muted", &chain.mute);
    r.flag("/RecallSafe", &chain.recall_safe);
    r.integer("/MonitorChannel", &chain.monitor_channel);
    // The nested preset chunk writes straight into chain. It ends before its Rack ends, so chain
    // holds the preset by the time the rack is inserted.
    p->register_handler("/TiercelSession/Racks/Rack/Preset/PresetChunkXMLTree", new PresetChunkXmlHanlder(&chain), 1);
    // The value handlers set their targets to 0; a rack starts from the
    // record's own defaults.
    chain = WSTCChainer();
  }
  void end_element(const char*) override {
    // The rack is inserted when its element closes. clear then empties chain before the next
    // sibling, unlike the plain value fields.
    parser->session()->insert_rack_from_session(chain);
    chain.clear();
  }

 private:
  WSTCChainer chain;
};

class SnapshotXmlHanlder : public SessionXmlHanlder {
 public:
  SnapshotXmlHanlder(ISessionXmlParser* p, std::map<int, int>* snapshot_ids);
  // index starts at -1 and counts every Snapshot element, so the first is 0. It is never reset, so
  // numbering runs over the whole file.
  void start_element(const char*, const char** attributes) override {
    ++index;
    const char* name = find_attribute("Name", attributes);
    data.name = name ? name : "";
    data.number = index;
  }
  void end_element(const char*) override {
    // A snapshot with no RackPlugin is not inserted and gets no entry in snapshot_ids, so a hot
    // slot that points to it resolves to -1.
    if (!data.racks.empty()) {
      int id = -1;
      parser->session()->insert_snapshot_with_plugins(data, id);
      (*snapshot_ids)[index] = id;
    }
    data.reset();
  }

 private:
  std::map<int, int>* snapshot_ids;
  int index = -1;
  SnapShotData data;
};

class SnapshotRackPluginXmlHanlder : public SessionXmlHanlder {
 public:
  SnapshotRackPluginXmlHanlder(ISessionXmlParser* p, std::vector<WSTCChainer>* racks)
      : SessionXmlHanlder(p), racks(racks) {
    // Each RackPlugin's preset chunk is parsed into chain, which is copied into the current
    // snapshot's racks when the RackPlugin ends; racks keep file order.
    p->register_handler("/TiercelSession/Snapshots/Snapshot/RackPlugin/PresetChunkXMLTree",
                        new PresetChunkXmlHanlder(&chain), 1);
  }
  void end_element(const char*) override {
    racks->push_back(chain);
    chain.clear();
  }

 private:
  std::vector<WSTCChainer>* racks;
  WSTCChainer chain;
};

SnapshotXmlHanlder::SnapshotXmlHanlder(ISessionXmlParser* p, std::map<int, int>* ids)
    : SessionXmlHanlder(p), snapshot_ids(ids) {
  p->register_handler("/TiercelSession/Snapshots/Snapshot/Note", new TextValueXmlHanlder(&data.note), 0);
  // The pointer to data.racks stays valid as long as this handler lives, because data is a member.
  p->register_handler("/TiercelSession/Snapshots/Snapshot/RackPlugin",
                      new SnapshotRackPluginXmlHanlder(p, &data.racks), 0);
  // Runs after the registrations, which set their targets to defaults, so the record starts from
  // reset's values.
  data.reset();
}

class SnapshotsXmlHanlder : public SessionXmlHanlder {
 public:
  explicit SnapshotsXmlHanlder(ISessionXmlParser* p) : SessionXmlHanlder(p) {
    p->register_handler("/TiercelSession/Snapshots/Snapshot", new SnapshotXmlHanlder(p, &snapshot_ids), 0);
  }
  // Recalled fills slot 0 and Hot0 to Hot7 fill slots 1 to 8; for example Hot3="2" sets
  // hot_slots[4] = 2. Other attributes are ignored, and a slot whose attribute is absent stays 0.
  void start_element(const char*, const char** attributes) override {
    static const boost::regex hot("^Hot([0-7])$");
    static const std::string recalled = "Recalled";
    hot_slots.fill(0);
    for (int i = 0; attributes && attributes[i]; i += 2) {
      const std::string name = attributes[i];
      boost::smatch digit;
      if (name == recalled) {
        hot_slots[0] = parse_int_text(attributes[i + 1]);
      } else if (boost::regex_match(name, digit, hot)) {
        hot_slots[1 + (digit[1].str()[0] - '0')] = parse_int_text(attributes[i + 1]);
      }
    }
  }
  // Every Snapshot ends inside Snapshots, so snapshot_ids is complete here. All nine slots are
  // written each time: Recalled goes to slot -1 and HotN to slot N, with -1 as the id when the
  // index is -1 or names no inserted snapshot.
  void end_element(const char*) override {
    for (int slot = 0; slot < 9; ++slot) {
      const int index = hot_slots[slot];
      auto found = snapshot_ids.find(index);
      const int id = index == -1 || found == snapshot_ids.end() ? -1 : found->second;
      parser->session()->import_hot_snapshots(slot - 1, id);
    }
  }

 private:
  std::array<int, 9> hot_slots{};
  std::map<int, int> snapshot_ids;
};

class DeviceNamesXmlHanlder : public SessionXmlHanlder {
 public:
  using SessionXmlHanlder::SessionXmlHanlder;
  void start_element(const char*, const char** attributes) override {
    const char* m = find_attribute("MAC", attributes);
    const char* g = find_attribute("Gender", attributes);
    const char* n = find_attribute("Name", attributes);
    mac = m ? m : "";
    // A missing Gender becomes -1, which matches no case in create_named_device.
    gender = g ? parse_int_text(g) : -1;
    name = n ? n : "";
  }
  void end_element(const char*) override {
    SqliteTCSession& session = *parser->session();
    DevicePtr device;
    try {
      // The lookup passes -1 for the gender rather than the parsed value. Only the not-found
      // exception leads to creating a device; any other failure propagates.
      session.get_device_by_mac_and_gender(mac, -1, device);
    } catch (const tc_session_device_not_found_error&) {
      create_named_device(session);
      return;
    }
    // A device row without its kind's rows reads back as nothing: there is
    // no record to rename then.
    if (!device) return;
    device->name = name;
    session.update_device(*device);
  }

 private:
  void create_named_device(SqliteTCSession& session) {
    const uint64_t value = parse_mac_address(mac);
    switch (gender) {
      // A device created only from its name gets assign -1, an empty version and 128 for both
      // counts. An unknown gender creates nothing.
      case eIOBox: insert_device(session, IOBox(-1, value, "", "", name, 128, 128, "", -1, -1)); break;
      case eDAW: insert_device(session, Daw(-1, value, "", "DAW", name, 128, 128, "")); break;
      case eTSS: insert_device(session, TSS(-1, value, "", "TSS", name, 128, 128)); break;
      default: break;
    }
  }

  std::string mac;
  int gender = -1;
  std::string name;
};

}  // namespace

// Each handler's constructor registers its own value handlers under its path. The constructor runs
// before the outer register_handler call, so nested paths are registered first.
TcxsParser::TcxsParser(SqliteTCSession* session) : db(session) {
  register_handler("/TiercelSession", new TiercelSessionXmlHanlder(this), 0);
  register_handler("/TiercelSession/Vantors/Vantor", new VantorXmlHanlder(this), 0);
  register_handler("/TiercelSession/Groups/Group", new GroupXmlHanlder(this), 0);
  register_handler("/TiercelSession/SystemInventory/IOBoxes/IOBox", new IOBoxXmlHanlder(this), 0);
  register_handler("/TiercelSession/SystemInventory/APAs/APA", new APAXmlHanlder(this), 0);
  register_handler("/TiercelSession/SystemInventory/DAWs/DAW", new DAWXmlHanlder(this), 0);
  register_handler("/TiercelSession/Connections/Connection", new ConnectionXmlHanlder(this), 0);
  register_handler("/TiercelSession/Racks/Rack", new RackXmlHanlder(this), 0);
  register_handler("/TiercelSession/Snapshots", new SnapshotsXmlHanlder(this), 0);
  register_handler("/TiercelSession/SystemInventory/DeviceNames/Device", new DeviceNamesXmlHanlder(this), 0);
}

void import_tcxs(SqliteTCSession& session, const TcxsFile& file, const std::function<void(int32_t)>& progress,
                 std::string* root_element) {
  // Every plug-in state of a snapshot finds its rack by number, and schema 1.5
  // has no index on rack.number: without one each state scans every plug, so
  // an import cost states times plugs. The index lives for the import only.
  mixer_session::PassIndex rack_number(session.db(), "pass_rack_number", "rack", "( number )");
  // The memo is begun here and ended by the destructor, so it also ends when parsing throws. The
  // destructor runs before the pass index is dropped.
  struct Memo {
    SqliteTCSession& session;
    explicit Memo(SqliteTCSession& s) : session(s) { session.begin_import_memo(); }
    ~Memo() { session.end_import_memo(); }
  } memo(session);
  TcxsParser parser(&session);
  parser.parse_xml_text(file.text(), file.path(), progress);
  // root_element is set only when parsing returns normally.
  if (root_element) *root_element = parser.root_element();
}

void import_tcxs_file(SqliteTCSession& session, const char* path, const std::function<void(int32_t)>& progress,
                      std::string* root_element) {
  // A null path is read as the empty path, which fails in Read with the open error naming "".
  import_tcxs(session, TcxsFile::Read(path ? path : ""), progress, root_element);
}

}  // namespace tc_session
