// Binds a caller-owned root element to an expat parser: fills the tree from
// XML text and writes a tree back as indented XML. One builder parses one
// document: every build call continues the same parse, and the root stays
// incomplete (-6006) until its end tag has been seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"
#include "utilities/xml/xml_element.h"

namespace KO_UTIL_NS {

namespace Utils {
class WCStConstMemObj;
class WCStMemObj;
}  // namespace Utils

struct WTOpenFileType;
namespace FM {
class WCStPath;
}

namespace XML {

class WCExpatXMLParser;

class KO_UTIL_API CXMLTreeBuilder {
 public:
  explicit CXMLTreeBuilder(CXMLElement& root);
  explicit CXMLTreeBuilder(CXMLElement* root);
  CXMLTreeBuilder(const CXMLTreeBuilder&) = delete;
  CXMLTreeBuilder& operator=(const CXMLTreeBuilder&) = delete;
  ~CXMLTreeBuilder();

  // Deepest nesting level kept (the root is level 0); deeper elements are
  // followed but not built.
  void SetParseLevel(uint32_t level);
  void SetIdleCallBack(void (*callback)(void*), void* data);

  // 0 when expat accepted the text; -4003 for null or fewer than 4 bytes,
  // or without a root; -6001 for malformed XML (what was built before the
  // error stays) and for an attribute value that cannot be stored.
  int32_t BuildFromSingleBuffer(const char* text, size_t length);
  int32_t BuildFromBuffer(const char* text, size_t length, bool& done);
  int32_t BuildFromWCStMemObj(const Utils::WCStConstMemObj& block);
  int32_t BuildFromSingleBufferWithIdle(const char* text, size_t length);
  // -1002 when missing, -1039 when empty, else the file layer's code or
  // the parse result.
  int32_t BuildFromFile(const FM::WCStPath& path);

  // The parsed XML declaration; false when the text had none. A declared
  // encoding other than UTF-8 is written as UTF-8, which is what the parsed
  // tree holds.
  bool FormatXMLDecl(WCFixedStringBase& out) const;
  // The declaration (when parsed) and the indented tree; 0, or -6001 and an
  // empty text for a tree that XML cannot hold (see WriteXMLToStream).
  int32_t WriteToString(std::string& out) const;
  int32_t WriteToWCStMemObj(Utils::WCStMemObj& out) const;
  // The same text written whole at the file's cursor; 0, the refusal above
  // (nothing written) or the first write failure.
  int32_t AppendToOpenFile(WTOpenFileType* file) const;
  // Creates or truncates the file, then writes the text; a refused tree
  // leaves the file untouched.
  int32_t WriteToDataFork(const FM::WCStPath& path) const;

 private:
  CXMLElement* root_;
  WCExpatXMLParser* parser_;
  void (*idle_callback_)(void*) = nullptr;
  void* idle_data_ = nullptr;
};

// Writes one element and its sub-elements, one element per line, four
// blanks per level when indenting, attribute values and text escaped.
// With validate set, an invalid element is written as "XML not valid".
// Every text written parses back to the same tree: a tree that XML 1.0
// cannot carry is refused with -6001 and nothing is written. That is text
// or a value that is not well-formed UTF-8 of XML characters (a control
// character other than tab, line feed and carriage return, a surrogate, an
// overlong form, U+FFFE, U+FFFF), an element or attribute name that is not
// an XML name, or two attributes of one name on an element.
KO_UTIL_API int32_t WriteXMLToStream(std::ostream& out, const CXMLElement& element, bool validate,
                                  bool indent, unsigned level);

// Fails a conversion over a tree the writer refuses: one that went on would
// store an empty or unreadable text in its place. `what` names the tree and
// starts the message (std::runtime_error).
[[noreturn]] void ThrowWriterRefused(const std::string& what);

}  // namespace XML
}  // namespace KO_UTIL_NS
