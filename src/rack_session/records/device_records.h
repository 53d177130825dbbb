// Networked audio devices of a rack session (I/O boxes, workstation hosts,
// server devices), dispatched to the database by visitors, and the text form
// of their MAC addresses.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

namespace tc_session {

// Each concrete device returns its own value from gender(): IOBox gives eIOBox, Daw gives eDAW,
// TSS gives eTSS.
enum WEDeviceGender : int32_t { eIOBox = 0, eDAW = 1, eTSS = 2 };

class IOBox;
class Daw;
class TSS;

// Fields common to every device kind; code learns the concrete kind through gender() or by passing
// a visitor to accept().
class Device {
 public:
  // A visitor whose visit calls may change the visitor's own state; every overload does nothing by
  // default, so a visitor overrides only the kinds it handles.
  struct ConstVisitor {
    virtual ~ConstVisitor() = default;
    virtual void visit(const IOBox&) {}
    virtual void visit(const Daw&) {}
    virtual void visit(const TSS&) {}
  };
  // The same dispatch with const visit methods, so a const or temporary visitor can be passed to
  // accept.
  struct ConstConstVisitor {
    virtual ~ConstConstVisitor() = default;
    virtual void visit(const IOBox&) const {}
    virtual void visit(const Daw&) const {}
    virtual void visit(const TSS&) const {}
  };

  // Strings are taken by value and moved into the fields.
  Device(int32_t assign, uint64_t mac, std::string version, std::string description,
         std::string name, int32_t in_channel_count, int32_t out_channel_count)
      : assign(assign), mac(mac), version(std::move(version)), description(std::move(description)),
        name(std::move(name)), in_channel_count(in_channel_count),
        out_channel_count(out_channel_count) {}
  virtual ~Device() = default;

  // Pure virtual, so Device itself is abstract and only the three subclasses can be built.
  virtual WEDeviceGender gender() const = 0;
  // Each subclass calls visit(*this), so overload resolution picks the overload for its own type.
  virtual void accept(const ConstConstVisitor& visitor) const = 0;
  virtual void accept(ConstVisitor& visitor) const = 0;

  int32_t assign;  // negative: unassigned (stored as -id-1)
  uint64_t mac;    // 48-bit; 0 when the text did not parse
  std::string version;
  std::string description;
  std::string name;
  int32_t in_channel_count;
  int32_t out_channel_count;
};

// Shared ownership through boost::shared_ptr.
typedef boost::shared_ptr<Device> DevicePtr;

// Adds a boot version and vendor and device ids.
class IOBox : public Device {
 public:
  IOBox(int32_t assign, uint64_t mac, std::string version, std::string description,
        std::string name, int32_t in, int32_t out, std::string boot_version, int32_t vendor_id,
        int32_t device_id)
      : Device(assign, mac, std::move(version), std::move(description), std::move(name), in, out),
        boot_version(std::move(boot_version)), vendor_id(vendor_id), device_id(device_id) {}
  WEDeviceGender gender() const override { return eIOBox; }
  // *this is a const IOBox& here, which selects visit(const IOBox&).
  void accept(const ConstConstVisitor& v) const override { v.visit(*this); }
  void accept(ConstVisitor& v) const override { v.visit(*this); }

  std::string boot_version;
  int32_t vendor_id;
  int32_t device_id;
};

// Adds the host name.
class Daw : public Device {
 public:
  Daw(int32_t assign, uint64_t mac, std::string version, std::string description, std::string name,
      int32_t in, int32_t out, std::string hostname)
      : Device(assign, mac, std::move(version), std::move(description), std::move(name), in, out),
        hostname(std::move(hostname)) {}
  WEDeviceGender gender() const override { return eDAW; }
  void accept(const ConstConstVisitor& v) const override { v.visit(*this); }
  void accept(ConstVisitor& v) const override { v.visit(*this); }

  std::string hostname;
};

// Carries only the common fields.
class TSS : public Device {
 public:
  TSS(int32_t assign, uint64_t mac, std::string version, std::string description, std::string name,
      int32_t in, int32_t out)
      : Device(assign, mac, std::move(version), std::move(description), std::move(name), in, out) {}
  WEDeviceGender gender() const override { return eTSS; }
  void accept(const ConstConstVisitor& v) const override { v.visit(*this); }
  void accept(ConstVisitor& v) const override { v.visit(*this); }
};

// "aa:bb:cc:dd:ee:ff", lower case; the empty text for 0.
std::string format_mac_address(uint64_t mac);
// Six two-digit hex groups joined by ":", either case, the whole text; any
// other text gives 0.
uint64_t parse_mac_address(const std::string& text);

}  // namespace tc_session
