/*
 * Writes the events of one subtree back out as XML text. depth counts nesting from the writer's
 * own element: the first start empties out, and when depth returns to 0 the whole text is copied
 * to *target. relative_path follows the same nesting so is_excluded can judge the current element.
 */
#include "rack_session/xml/xml_writer.h"

namespace tc_session {

namespace {

// Only the characters that would change the meaning of the written text;
// everything else passes unchanged.
void write_escaped_text(std::ostream& out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      default: out.put(text[i]);
    }
  }
}

void write_escaped_attribute(std::ostream& out, const char* value) {
  for (const char* c = value; *c; ++c) {
    switch (*c) {
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '"': out << "&quot;"; break;
      default: out.put(*c);
    }
  }
}

}  // namespace

XmlHanlderWriter::XmlHanlderWriter(std::string* target) : target(target) { target->clear(); }

void XmlHanlderWriter::start_element(const char* name, const char** attributes) {
  if (depth == 0) {
    out.str(std::string());
    out.clear();
  }
  ++depth;
  relative_path += "/";
  relative_path += name;
  excluded = is_excluded();
  if (excluded) return;
  out << "<" << name;
  for (int i = 0; attributes && attributes[i]; i += 2) {
    out << " " << attributes[i] << "=\"";
    write_escaped_attribute(out, attributes[i + 1]);
    out << "\"";
  }
  out << ">";
}

void XmlHanlderWriter::end_element(const char* name) {
  // is_excluded is asked again before relative_path is cut, so it sees the same path as at the
  // element's start and open and close tags stay paired.
  if (!is_excluded()) out << "</" << name << ">";
  const size_t cut = relative_path.rfind('/');
  relative_path.erase(cut == std::string::npos ? 0 : cut);
  --depth;
  if (depth == 0) {
    *target = out.str();
    out.str(std::string());
    out.clear();
  }
}

void XmlHanlderWriter::character_data(const char* text, int length) {
  if (excluded) return;
  if (in_cdata) {
    // CDATA content goes out raw because start_cdata and end_cdata write the section markers
    // around it.
    out.write(text, length);
  } else {
    write_escaped_text(out, text, static_cast<size_t>(length));
  }
}

void XmlHanlderWriter::start_cdata() {
  in_cdata = true;
  if (!excluded) out << "<![CDATA[";
}

void XmlHanlderWriter::end_cdata() {
  in_cdata = false;
  if (!excluded) out << "]]>";
}

}  // namespace tc_session
