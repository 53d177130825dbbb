// The indented XML text of an element tree.
#include <ostream>
#include <string>

#include "utilities/xml/xml_tree_builder.h"

namespace KO_UTIL_NS {
namespace XML {

namespace {

void Escaped(std::ostream& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '"': out << "&quot;"; break;
      case '\'': out << "&apos;"; break;
      default: out << c;
    }
  }
}

void Newline(std::ostream& out) { out << '\n' << std::flush; }

void Pad(std::ostream& out, bool indent, unsigned level) {
  if (!indent) return;
  for (unsigned i = 0; i < level; ++i) out << "    ";
}

}  // namespace

void WriteXMLToStream(std::ostream& out, const CXMLElement& element, bool validate, bool indent,
                      unsigned level) {
  if (validate && !element.IsValid()) {
    out << "XML not valid";
    Newline(out);
    return;
  }
  Pad(out, indent, level);
  out << '<' << element.m_Name.c_str();

  CXMLElement::AttribStdStringVec attribs;
  CXMLElement::StringToAttribStdStringVec(element.GetAttribString(), attribs);
  for (const auto& a : attribs) {
    out << ' ' << a.first.c_str() << "=\"";
    Escaped(out, a.second);
    out << '"';
  }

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
      Escaped(out, text);
    }
    if (has_subs || element.m_CDATA) Newline(out);
  }

  if (has_subs || element.m_CDATA) {
    for (const CXMLElement* sub : element.m_SubElements)
      WriteXMLToStream(out, *sub, validate, indent, inner);
    Pad(out, indent, level);
  }
  out << "</" << element.m_Name.c_str() << '>';
  Newline(out);
}

}  // namespace XML
}  // namespace KO_UTIL_NS
