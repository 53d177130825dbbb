// Parse state of a tree builder and the expat callbacks that fill the tree.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdint>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"
#include "utilities/xml/xml_element.h"

namespace KO_UTIL_NS {
namespace XML {

class KO_UTIL_API WCExpatXMLParser {
 public:
  explicit WCExpatXMLParser(CXMLElement* root);
  WCExpatXMLParser(const WCExpatXMLParser&) = delete;
  WCExpatXMLParser& operator=(const WCExpatXMLParser&) = delete;
  ~WCExpatXMLParser();

  // One non-final piece for expat (the end of the document is never
  // announced); 0 or -6001, and -4003 without a root to build into.
  int32_t ParseBuffer(const char* text, size_t length, bool& done);

  void SetParseLevel(uint32_t level) { parse_level_ = level; }
  const WCFixedString<31>& Version() const { return version_; }
  const WCFixedString<31>& Encoding() const { return encoding_; }

 private:
  static void XMLCALL OnRootStart(void* self, const XML_Char* name, const XML_Char** attrs);
  static void XMLCALL OnChildStart(void* self, const XML_Char* name, const XML_Char** attrs);
  static void XMLCALL OnEnd(void* self, const XML_Char* name);
  static void XMLCALL OnText(void* self, const XML_Char* text, int length);
  static void XMLCALL OnCdataStart(void* self);
  static void XMLCALL OnCdataEnd(void* self);
  static void XMLCALL OnXmlDecl(void* self, const XML_Char* version, const XML_Char* encoding,
                                int standalone);
  static int XMLCALL OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);
  static void XMLCALL OnDefault(void* self, const XML_Char* text, int length);
  void LogFailure();

  WCFixedString<31> version_;
  WCFixedString<31> encoding_;
  CXMLElement* root_;
  CXMLElement* current_ = nullptr;
  XML_Parser parser_;
  bool done_ = false;
  uint32_t parse_level_ = 512;
  int32_t depth_ = 0;
};

}  // namespace XML
}  // namespace KO_UTIL_NS
