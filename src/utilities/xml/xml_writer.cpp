// The indented XML text of an element tree.
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "utilities/errors/error_codes.h"
#include "utilities/xml/attrib_records.h"
#include "utilities/xml/xml_chars.h"
#include "utilities/xml/xml_tree_builder.h"

namespace KO_UTIL_NS {
namespace XML {

namespace {

// A parser turns a raw carriage return into a line feed everywhere, and a
// raw line feed or tab in an attribute value into a blank: those travel as
// character references so that the text reads back as it was.
void Escaped(std::ostream& out, const std::string& text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '"': out << "&quot;"; break;
      case '\'': out << "&apos;"; break;
      case '\r': out << "&#13;"; break;
      case '\n': attribute ? out << "&#10;" : out << c; break;
      case '\t': attribute ? out << "&#9;" : out << c; break;
      default: out << c;
    }
  }
}

// A tree the parser would refuse, or read back differently, is not written:
// text and values outside XML 1.0's characters (a control character has not
// even a character reference), names that are no XML names, and two
// attributes of one name on an element.
bool AttributesWritable(const std::string& attribs) {
  bool ok = true;
  std::vector<std::string> names;
  detail::ForEachRecord(attribs, [&](const std::string& name, const std::string& value) {
    if (!ok) return;
    ok = detail::IsXmlName(name) && detail::IsXmlText(value) &&
         std::find(names.begin(), names.end(), name) == names.end();
    names.push_back(name);
  });
  return ok;
}

bool Writable(const CXMLElement& element, bool validate) {
  if (validate && !element.IsValid()) return true;  // written as "XML not valid"
  if (!detail::IsXmlName(element.m_Name.c_str(), element.m_Name.length()) ||
      !detail::IsXmlText(element.m_Text) || !AttributesWritable(element.GetAttribString()))
    return false;
  for (const CXMLElement* sub : element.m_SubElements)
    if (!Writable(*sub, validate)) return false;
  return true;
}

void Newline(std::ostream& out) { out << '\n' << std::flush; }

void Pad(std::ostream& out, bool indent, unsigned level) {
  if (!indent) return;
  for (unsigned i = 0; i < level; ++i) out << "    ";
}

void WriteElement(std::ostream& out, const CXMLElement& element, bool validate, bool indent,
                  unsigned level) {
  if (validate && !element.IsValid()) {
    out << "XML not valid";
    Newline(out);
    return;
  }
  Pad(out, indent, level);
  out << '<' << element.m_Name.c_str();

  // Names whole: two long names must not come out as one.
  detail::ForEachRecord(element.GetAttribString(),
                        [&](const std::string& name, const std::string& value) {
                          out << ' ' << name << "=\"";
                          Escaped(out, value, true);
                          out << '"';
                        });

  const bool has_subs = !element.m_SubElements.empty();
  const std::string& text = element.m_Text;
  if (!has_subs && text.empty()) {
    out << "/>";
    Newline(out);
    return;
  }
  out << '>';
  const unsigned inner = level + 1;
  if (has_subs || (!text.empty() && element.m_CDATA)) Newline(out);

  if (!text.empty()) {
    if (element.m_CDATA) {
      // A "]]>" inside the text would end the section: split it there.
      std::string copy = text;
      const std::string kSplit = "]]]]><![CDATA[>";
      for (size_t at = copy.find("]]>"); at != std::string::npos; at = copy.find("]]>", at)) {
        copy.replace(at, 3, kSplit);
        at += kSplit.size();
      }
      Pad(out, indent, inner);
      out << "<![CDATA[";
      Newline(out);
      Pad(out, indent, inner);
      out << copy;
      Newline(out);
      Pad(out, indent, inner);
      out << "]]>";
    } else {
      Escaped(out, text, false);
    }
    if (has_subs || element.m_CDATA) Newline(out);
  }

  if (has_subs || element.m_CDATA) {
    for (const CXMLElement* sub : element.m_SubElements)
      WriteElement(out, *sub, validate, indent, inner);
    Pad(out, indent, level);
  }
  out << "</" << element.m_Name.c_str() << '>';
  Newline(out);
}

}  // namespace

int32_t WriteXMLToStream(std::ostream& out, const CXMLElement& element, bool validate, bool indent,
                         unsigned level) {
  if (!Writable(element, validate)) return eXMLParserFailed;  // the text would not parse
  WriteElement(out, element, validate, indent, level);
  return eNoErr;
}

void ThrowWriterRefused(const std::string& what) {
  throw std::runtime_error(what + " cannot be written as XML: it holds text or a name that XML 1.0 "
                                  "cannot carry, such as text that is not valid UTF-8");
}

}  // namespace XML
}  // namespace KO_UTIL_NS
