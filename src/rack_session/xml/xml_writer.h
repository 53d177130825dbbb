// XmlHanlderWriter: writes the subtree it receives back out as XML text into
// a caller's string. Text and attribute values are escaped minimally (& < >
// in text, & < " in attributes; nothing inside CDATA), so text without those
// characters comes out byte for byte; a subclass leaves parts out through
// is_excluded.
#pragma once

#include <sstream>
#include <string>

#include "rack_session/xml/xml_parser.h"

namespace tc_session {

class XmlHanlderWriter : public IXmlHanlder {
 public:
  // Borrows the target and empties it.
  explicit XmlHanlderWriter(std::string* target);

  void start_element(const char* name, const char** attributes) override;
  void end_element(const char* name) override;
  void character_data(const char* text, int length) override;
  void start_cdata() override;
  void end_cdata() override;
  virtual bool is_excluded() { return false; }

 protected:
  std::string* target;
  std::ostringstream out;
  int depth = 0;
  bool excluded = false;
  bool in_cdata = false;
  std::string relative_path;  // starts at the writer's own element
};

}  // namespace tc_session
