/*
 * Binds a caller-owned root element to an expat parser that the builder creates in its constructor
 * and deletes in its destructor. Every build call feeds the same parser, so successive calls
 * continue one parse rather than starting a new one. The writers emit the parser's recorded XML
 * declaration first and then hand the root to WriteXMLToStream.
 */
#include "utilities/xml/xml_tree_builder.h"

#include <sstream>

#include "utilities/errors/error_codes.h"
#include "utilities/memory/memory_block.h"
#include "utilities/xml/expat_xml_parser.h"

namespace KO_UTIL_NS {
namespace XML {

CXMLTreeBuilder::CXMLTreeBuilder(CXMLElement& root) : CXMLTreeBuilder(&root) {}

CXMLTreeBuilder::CXMLTreeBuilder(CXMLElement* root)
    : root_(root), parser_(new WCExpatXMLParser(root)) {
  // A null root is accepted; only a present root is marked incomplete before any text arrives.
  if (root_) root_->SetError(eXMLElementIncomplete);
}

CXMLTreeBuilder::~CXMLTreeBuilder() { delete parser_; }

void CXMLTreeBuilder::SetParseLevel(uint32_t level) { parser_->SetParseLevel(level); }

// Only BuildFromSingleBufferWithIdle calls this callback, once after each piece it parses.
void CXMLTreeBuilder::SetIdleCallBack(void (*callback)(void*), void* data) {
  idle_callback_ = callback;
  idle_data_ = data;
}

int32_t CXMLTreeBuilder::BuildFromSingleBuffer(const char* text, size_t length) {
  // A text of 1 to 3 bytes is refused with the same code as a null pointer, and the done flag is
  // discarded.
  if (!text || length < 4) return eMemNullPointer;
  bool done = false;
  return parser_->ParseBuffer(text, length, done);
}

// No length check here, because a streamed document may arrive in small pieces; the caller keeps
// done across calls.
int32_t CXMLTreeBuilder::BuildFromBuffer(const char* text, size_t length, bool& done) {
  return parser_->ParseBuffer(text, length, done);
}

int32_t CXMLTreeBuilder::BuildFromWCStMemObj(const Utils::WCStConstMemObj& block) {
  // An empty or null block succeeds without parsing, unlike the buffer forms, while 1 to 3 bytes
  // are still refused.
  if (!block.GetPtr() || block.GetPtrSize() == 0) return eNoErr;
  if (block.GetPtrSize() < 4) return eMemNullPointer;
  bool done = false;
  return parser_->ParseBuffer(static_cast<const char*>(block.GetPtr()), block.GetPtrSize(), done);
}

int32_t CXMLTreeBuilder::BuildFromSingleBufferWithIdle(const char* text, size_t length) {
  if (!text || length < 4) return eMemNullPointer;
  const size_t kPiece = 1024;
  bool done = false;
  // For example, length 2500 gives pieces of 1024, 1024 and 452 bytes. A failing piece returns at
  // once, so the callback does not run for it.
  for (size_t at = 0; at < length; at += kPiece) {
    const size_t n = length - at < kPiece ? length - at : kPiece;
    const int32_t err = parser_->ParseBuffer(text + at, n, done);
    if (err) return err;
    if (idle_callback_) idle_callback_(idle_data_);
  }
  return eNoErr;
}

bool CXMLTreeBuilder::FormatXMLDecl(WCFixedStringBase& out) const {
  const WCFixedString<31>& version = parser_->Version();
  const WCFixedString<31>& encoding = parser_->Encoding();
  // Returns false and leaves out untouched when the parse recorded neither value.
  if (version.empty() && encoding.empty()) return false;
  out << "<?xml";
  if (!version.empty()) out << " version=\"" << version << "\"";
  // The parser hands over UTF-8 whatever the document declared, so the
  // tree is written as UTF-8 and must say so.
  if (!encoding.empty())
    out << " encoding=\"" << (encoding.case_insensitive_compare("UTF-8") == 0 ? encoding.c_str() : "UTF-8")
        << "\"";
  out << "?>\r\n";
  return true;
}

int32_t CXMLTreeBuilder::WriteToString(std::string& out) const {
  // Because out is cleared before anything else, a failed write leaves it empty.
  out.clear();
  std::ostringstream stream;
  // Room for the longest declaration (two 31-character values): a cut one
  // would swallow the start of the tree.
  WCFixedString<127> decl;
  if (FormatXMLDecl(decl)) stream << decl.c_str();
  // With a null root, the text is only the declaration.
  if (root_) {
    const int32_t err = WriteXMLToStream(stream, *root_, false, true, 0);
    if (err) return err;
  }
  out = stream.str();
  return eNoErr;
}

int32_t CXMLTreeBuilder::WriteToWCStMemObj(Utils::WCStMemObj& out) const {
  std::string text;
  const int32_t err = WriteToString(text);
  // Runs even on failure, and then assigns the empty text.
  out.Assign(text.data(), text.size());
  return err;
}

}  // namespace XML
}  // namespace KO_UTIL_NS
