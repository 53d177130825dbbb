/*
 * Builds a CXMLElement tree from XML text with expat: the constructor registers static callbacks
 * that get this object back as user data, and ParseBuffer feeds text to expat, which calls them.
 * The first start tag fills the caller's root in place and swaps in OnChildStart, which allocates
 * each later element and links it under current_. OnText appends text to current_, and OnEnd trims
 * that text and climbs back through m_Parent. depth_ counts open elements below the root so that
 * those deeper than parse_level_ are skipped but still balanced; done_ turns true when the root
 * closes, and an attribute that cannot be stored stops expat for good.
 */
#include "utilities/xml/expat_xml_parser.h"

#include <climits>
#include <cstring>

#include "utilities/errors/error_codes.h"
#include "utilities/log/logger.h"
#include "utilities/xml/xml_chars.h"

#define KO_XML_STR2(x) #x
#define KO_XML_STR(x) KO_XML_STR2(x)

namespace KO_UTIL_NS {
namespace XML {

namespace {

bool IsTrimmed(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\b' ||
         c == '\f' || c == '\a';
}

// False when a value cannot be stored (see AddAttrib): the document is then
// refused rather than read with that attribute split into others.
bool AddAttributes(CXMLElement* element, const XML_Char** attrs) {
  if (!attrs) return true;
  for (const XML_Char** a = attrs; a[0]; a += 2)
    if (!element->AddAttrib(a[0], a[1])) return false;
  return true;
}

// Once the document has been refused, expat may still report the end of
// the element it was in (an empty-element tag): nothing more is built.
bool Refused(XML_Parser parser) {
  XML_ParsingStatus status;
  XML_GetParsingStatus(parser, &status);
  return status.parsing == XML_FINISHED;
}

}  // namespace

WCExpatXMLParser::WCExpatXMLParser(CXMLElement* root) : root_(root) {
  // No encoding argument: expat detects it from the text itself.
  parser_ = XML_ParserCreate(nullptr);
  // Without a parser the object stays inert: ParseBuffer then answers -6001 and the destructor
  // frees nothing.
  if (!parser_) return;
  XML_SetUserData(parser_, this);
  // The start handler begins as OnRootStart, which replaces it once the root is filled.
  XML_SetElementHandler(parser_, &OnRootStart, &OnEnd);
  XML_SetCharacterDataHandler(parser_, &OnText);
  XML_SetCdataSectionHandler(parser_, &OnCdataStart, &OnCdataEnd);
  XML_SetXmlDeclHandler(parser_, &OnXmlDecl);
  XML_SetUnknownEncodingHandler(parser_, &OnUnknownEncoding, nullptr);
  XML_SetProcessingInstructionHandler(parser_, nullptr);
  // A default handler drops comments, the document type declaration and
  // references to entities the document declares itself.
  XML_SetDefaultHandler(parser_, &OnDefault);
}

WCExpatXMLParser::~WCExpatXMLParser() {
  if (parser_) XML_ParserFree(parser_);
}

// done mirrors done_, so it turns true in the call that reads the root's end tag; because the
// final flag is never passed, a document cut short still returns 0 with done false.
int32_t WCExpatXMLParser::ParseBuffer(const char* text, size_t length, bool& done) {
  done = done_;
  if (!root_) return eMemNullPointer;  // nothing to build into
  if (!parser_) return eXMLParserFailed;
  // expat takes an int count: hand over larger texts in pieces rather than
  // letting the count wrap.
  do {
    // Example: a length of INT_MAX + 10 goes over as INT_MAX bytes, then 10; a zero length still
    // makes one call with an empty piece.
    const int piece = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    // Any expat error, including the stop a refused attribute causes, is logged and reported as
    // -6001; pieces after the failing one are not handed over.
    if (XML_Parse(parser_, text, piece, 0) == XML_STATUS_ERROR) {
      LogFailure();
      done = done_;
      return eXMLParserFailed;
    }
    text += piece;
    length -= static_cast<size_t>(piece);
  } while (length > 0);
  done = done_;
  return eNoErr;
}

void WCExpatXMLParser::LogFailure() {
  // Nothing is formatted unless level 6 is enabled.
  if (!LogLevelEnabled(6)) return;
  const XML_Error code = XML_GetErrorCode(parser_);
  WCFixedString<2047> message;
  message << "XML_Parse failed, errorCode: '" << XML_ErrorString(code) << "' ("
          << static_cast<int>(code) << ") at line "
          << static_cast<unsigned long>(XML_GetCurrentLineNumber(parser_));
  log_record record{1,
                    __FILE__,
                    57,
                    KO_XML_STR(KO_UTIL_NS) "::XML::WCExpatXMLParser::ParseBuffer",
                    6,
                    "MIXER",
                    "   ",
                    "general",
                    0};
  LogEntry(record, message.c_str(), message.length());
}

void XMLCALL WCExpatXMLParser::OnRootStart(void* self, const XML_Char* name, const XML_Char** attrs) {
  auto* p = static_cast<WCExpatXMLParser*>(self);
  CXMLElement* root = p->root_;
  // The root is filled in place and stays the caller's; its name is cut to the field's capacity at
  // a UTF-8 character boundary.
  root->m_Name.assign(name, detail::NameCut(name, std::strlen(name), root->m_Name.capacity()));
  if (!AddAttributes(root, attrs)) {
    // XML_FALSE makes the stop final, so the XML_Parse call in progress fails and ParseBuffer
    // returns -6001.
    XML_StopParser(p->parser_, XML_FALSE);
    return;
  }
  root->m_Parent = nullptr;
  p->current_ = root;
  // From now on every start tag belongs to a descendant of the root.
  XML_SetStartElementHandler(p->parser_, &OnChildStart);
}

void XMLCALL WCExpatXMLParser::OnChildStart(void* self, const XML_Char* name, const XML_Char** attrs) {
  auto* p = static_cast<WCExpatXMLParser*>(self);
  // depth_ rises for every element, built or not, so OnEnd can pair each end tag with its start;
  // with the default level 512, an element 513 levels below the root is skipped along with its
  // text and descendants.
  ++p->depth_;
  if (static_cast<int64_t>(p->parse_level_) < p->depth_ || !p->current_) return;
  CXMLElement* element = new CXMLElement(name, "");
  if (!AddAttributes(element, attrs)) {
    // The element is deleted here only when refused; once pushed below it belongs to current_.
    delete element;
    XML_StopParser(p->parser_, XML_FALSE);
    return;
  }
  element->m_Parent = p->current_;
  // Room for four children is reserved at the first child to spare early reallocations.
  if (p->current_->m_SubElements.capacity() < 4) p->current_->m_SubElements.reserve(4);
  p->current_->push_back(element);
  p->current_ = element;
}

void XMLCALL WCExpatXMLParser::OnEnd(void* self, const XML_Char*) {
  auto* p = static_cast<WCExpatXMLParser*>(self);
  if (Refused(p->parser_)) return;
  // End of a skipped element: only the depth comes back down.
  if (static_cast<int64_t>(p->parse_level_) < p->depth_) {
    --p->depth_;
    return;
  }
  CXMLElement* current = p->current_;
  if (!current) return;
  // Marks the finished element valid, clearing the not-initialised error a default-constructed
  // root starts with.
  current->SetError(eNoErr);
  std::string& text = current->m_Text;
  size_t b = 0, e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  // Example: " \n hi\t" becomes "hi"; OnText has already dropped leading blanks, so this mostly
  // trims trailing ones.
  text = text.substr(b, e - b);
  if (text.size() == 6 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, 4);
  CXMLElement* parent = current->m_Parent;
  // m_Parent is kept only while the element is open, so finished elements hold no back-links.
  current->m_Parent = nullptr;
  --p->depth_;
  p->current_ = parent;
  // Only the root's end tag has no parent to return to: the document is complete.
  if (!parent) p->done_ = true;
}

void XMLCALL WCExpatXMLParser::OnText(void* self, const XML_Char* text, int length) {
  auto* p = static_cast<WCExpatXMLParser*>(self);
  if (static_cast<int64_t>(p->parse_level_) < p->depth_ || !p->current_) return;
  std::string& out = p->current_->m_Text;
  int i = 0;
  // Leading blanks are dropped only while the element has no text yet, so blanks between later
  // pieces are kept; e.g. pieces "\n  a" and " b" give "a b".
  if (out.empty()) {
    while (i < length && static_cast<unsigned char>(text[i]) < 0x80 &&
           (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
      ++i;
  }
  if (i < length) out.append(text + i, static_cast<size_t>(length - i));
}

void XMLCALL WCExpatXMLParser::OnCdataStart(void* self) {
  auto* p = static_cast<WCExpatXMLParser*>(self);
  if (static_cast<int64_t>(p->parse_level_) < p->depth_ || !p->current_) return;
  // The flag stays set once any CDATA section appears in the element; the section's text itself
  // arrives through OnText.
  p->current_->m_CDATA = true;
}

void XMLCALL WCExpatXMLParser::OnCdataEnd(void*) {}

void XMLCALL WCExpatXMLParser::OnXmlDecl(void* self, const XML_Char* version,
                                         const XML_Char* encoding, int) {
  auto* p = static_cast<WCExpatXMLParser*>(self);
  // Parts missing from the declaration leave the earlier values for Version() and Encoding().
  if (version) p->version_ = version;
  if (encoding) p->encoding_ = encoding;
}

int XMLCALL WCExpatXMLParser::OnUnknownEncoding(void*, const XML_Char*, XML_Encoding* info) {
  // Any encoding expat does not know is read as bytes 0-255 mapping to the
  // characters of the same number.
  for (int i = 0; i < 256; ++i) info->map[i] = i;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

void XMLCALL WCExpatXMLParser::OnDefault(void*, const XML_Char*, int) {}

}  // namespace XML
}  // namespace KO_UTIL_NS
