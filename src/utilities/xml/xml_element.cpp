/*
 * Builds and queries elements of an in-memory tree. Constructors format values into m_Text,
 * through streams in the classic locale or fixed-string formatting, and cut names to 63 bytes at a
 * UTF-8 boundary. Attributes are appended as records to one string and found by a linear scan that
 * returns the first record whose name matches exactly. Sub-elements are heap pointers owned by
 * their element: deep-copied on copy, handed over on move, and deleted by ClearSubElements, which
 * the destructor, Clear and both assignments use.
 */
#include "utilities/xml/xml_element.h"

#include <cstring>
#include <locale>
#include <sstream>

#include "utilities/errors/error_codes.h"
#include "utilities/strings/c_locale.h"
#include "utilities/strings/text_helpers.h"
#include "utilities/xml/attrib_records.h"
#include "utilities/xml/xml_chars.h"

namespace KO_UTIL_NS {
namespace XML {

namespace {

const char kIdName[] = "ID";

template <typename T>
std::string StreamText(T value, CXMLElement::Manipulator m) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  if (m) m(os);
  os << value;
  return os.str();
}

// Cut at the byte limit without splitting a UTF-8 character.
WCFixedString<63> ElementName(const char* name) {
  WCFixedString<63> out;
  if (name) out.assign(name, detail::NameCut(name, std::strlen(name), out.capacity()));
  return out;
}

// Example: -42 gives "-42".
std::string IntText(int value) {
  WCFixedString<31> s;
  s << value;
  return s.c_str();
}

std::string FloatText(float value) {
  char buffer[64];
  // Always five decimals: 1.5f gives "1.50000".
  c_locale::Format(buffer, sizeof buffer, "%.*f", 5, static_cast<double>(value));
  return buffer;
}

// The value's range [start, end) of the first record named `name`.
bool FindValue(const std::string& attribs, const char* name, size_t& start, size_t& end) {
  if (!name || attribs.empty()) return false;
  const size_t name_len = std::strlen(name);
  size_t record = 0;
  for (;;) {
    const size_t eq = attribs.find("=\"", record);
    if (eq == std::string::npos) return false;
    const size_t value_start = eq + 2;
    const size_t close = attribs.find("\"\r", value_start);
    // The length check makes names match whole: "a" does not find the record of "ab".
    if (eq - record == name_len && attribs.compare(record, name_len, name) == 0) {
      if (close == std::string::npos) return false;
      start = value_start;
      end = close;
      return true;
    }
    if (close == std::string::npos) return false;
    record = close + 2;
  }
}

template <typename Pairs, typename MakePair>
int32_t SplitAttribs(const std::string& attribs, Pairs& out, MakePair make) {
  // Pairs are appended to whatever out already holds; on -6007 the pairs before the broken record
  // remain.
  return detail::ForEachRecord(attribs, [&](const std::string& name, const std::string& value) {
    out.push_back(make(name, value));
  });
}

}  // namespace

// ---- Construction and copying ----

CXMLElement::CXMLElement() : WUValidatable(eXMLElementUninitalized) {}

CXMLElement::CXMLElement(const char* name, const char* text) : m_Name(ElementName(name)), m_Text(text) {}

CXMLElement::CXMLElement(const char* name, const char* text, size_t length)
    : m_Name(ElementName(name)), m_Text(text, length) {}

CXMLElement::CXMLElement(const char* name, short value, Manipulator m)
    : m_Name(ElementName(name)), m_Text(StreamText(value, m)) {}
CXMLElement::CXMLElement(const char* name, unsigned short value, Manipulator m)
    : m_Name(ElementName(name)), m_Text(StreamText(value, m)) {}
CXMLElement::CXMLElement(const char* name, int value, Manipulator m)
    : m_Name(ElementName(name)), m_Text(StreamText(value, m)) {}
CXMLElement::CXMLElement(const char* name, unsigned int value, Manipulator m)
    : m_Name(ElementName(name)), m_Text(StreamText(value, m)) {}
CXMLElement::CXMLElement(const char* name, int64_t value, Manipulator m)
    : m_Name(ElementName(name)), m_Text(StreamText(value, m)) {}

CXMLElement::CXMLElement(const char* name, double value, Manipulator)
    : m_Name(ElementName(name)) {
  WCFixedString<63> s;
  s.append_double_with_precision(value, 6, true);
  m_Text = s.c_str();
}

// At most 255 characters, since the count is one byte.
CXMLElement::CXMLElement(const char* name, const unsigned char* counted) : m_Name(ElementName(name)) {
  if (counted) m_Text.assign(reinterpret_cast<const char*>(counted + 1), counted[0]);
}

CXMLElement::CXMLElement(const char* name, bool value)
    : m_Name(ElementName(name)), m_Text(value ? "true" : "false") {}

// Each child is copied deeply into a new heap element; m_Parent is not copied and stays null.
CXMLElement::CXMLElement(const CXMLElement& other)
    : WUValidatable(other),
      m_Name(other.m_Name),
      m_Text(other.m_Text),
      m_CDATA(other.m_CDATA),
      m_Attribs(other.m_Attribs) {
  m_SubElements.reserve(other.m_SubElements.size());
  for (const CXMLElement* sub : other.m_SubElements) m_SubElements.push_back(new CXMLElement(*sub));
}

CXMLElement::CXMLElement(CXMLElement&& other) noexcept
    : WUValidatable(other),
      m_Name(other.m_Name),
      m_Text(std::move(other.m_Text)),
      m_CDATA(other.m_CDATA),
      m_SubElements(std::move(other.m_SubElements)),
      m_Attribs(std::move(other.m_Attribs)) {
  // Leaves other empty and childless, so its destructor frees none of the moved children.
  other.m_SubElements.clear();
  other.m_Text.clear();
  other.m_Attribs.clear();
}

CXMLElement& CXMLElement::operator=(const CXMLElement& other) {
  // Without this check ClearSubElements would delete the very children about to be copied.
  if (this == &other) return *this;
  SetError(other.GetError());
  m_Name = other.m_Name;
  m_Text = other.m_Text;
  m_Attribs = other.m_Attribs;
  m_CDATA = other.m_CDATA;
  ClearSubElements();
  for (const CXMLElement* sub : other.m_SubElements) m_SubElements.push_back(new CXMLElement(*sub));
  return *this;
}

CXMLElement& CXMLElement::operator=(CXMLElement&& other) noexcept {
  if (this == &other) return *this;
  SetError(other.GetError());
  m_Name = other.m_Name;
  m_CDATA = other.m_CDATA;
  m_Text = std::move(other.m_Text);
  m_Attribs = std::move(other.m_Attribs);
  // This element's own children are deleted before other's are taken over.
  ClearSubElements();
  m_SubElements = std::move(other.m_SubElements);
  other.m_SubElements.clear();
  other.m_Text.clear();
  other.m_Attribs.clear();
  return *this;
}

CXMLElement::~CXMLElement() { ClearSubElements(); }

// ---- Attributes ----

bool CXMLElement::AddAttrib(const char* name, const char* value) {
  if (!detail::NameFitsInRecord(name) || !detail::FitsInRecord(value)) return false;
  // Duplicate names are appended, not merged; e.g. AddAttrib("id", "7") adds id="7" followed by a
  // carriage return. A null name or value is stored as empty.
  m_Attribs += name ? name : "";
  m_Attribs += "=\"";
  m_Attribs += value ? value : "";
  m_Attribs += "\"\r";
  return true;
}

// The int and float forms do not report whether the record was stored.
void CXMLElement::AddAttrib(const char* name, int value) { AddAttrib(name, IntText(value).c_str()); }

void CXMLElement::AddAttrib(const char* name, float value) {
  AddAttrib(name, FloatText(value).c_str());
}

bool CXMLElement::SetAttrib(const char* name, const char* value) {
  if (!detail::NameFitsInRecord(name) || !detail::FitsInRecord(value)) return false;
  size_t start = 0, end = 0;
  if (!FindValue(m_Attribs, name, start, end)) return AddAttrib(name, value);
  // Only the first record of the name changes, in place; later records with the same name stay as
  // they were.
  m_Attribs.replace(start, end - start, value ? value : "");
  return true;
}

void CXMLElement::SetAttrib(const char* name, int value) { SetAttrib(name, IntText(value).c_str()); }

void CXMLElement::SetAttrib(const char* name, float value) {
  SetAttrib(name, FloatText(value).c_str());
}

// Offsets into the attribute text, valid until that text next changes.
bool CXMLElement::FindAttribValuePosition(const char* name, size_t& start, size_t& end) const {
  return FindValue(m_Attribs, name, start, end);
}

bool CXMLElement::AttribExists(const char* name) const {
  size_t start = 0, end = 0;
  return FindValue(m_Attribs, name, start, end);
}

bool CXMLElement::GetAttrib(const char* name, std::string& value) const {
  value.clear();
  size_t start = 0, end = 0;
  if (!FindValue(m_Attribs, name, start, end)) return false;
  value.assign(m_Attribs, start, end - start);
  return true;
}

bool CXMLElement::GetAttrib(const char* name, WCFixedStringBase& value) const {
  value.clear();
  size_t start = 0, end = 0;
  if (!FindValue(m_Attribs, name, start, end)) return false;
  value.append(m_Attribs.data() + start, m_Attribs.data() + end);
  return true;
}

// value is left unchanged when the attribute is missing or WUAtoi does not accept its text.
bool CXMLElement::GetAttrib(const char* name, int& value) const {
  WCFixedString<255> text;
  if (!GetAttrib(name, text)) return false;
  int v = 0;
  if (WUAtoi(text.c_str(), v) != eNoErr) return false;
  value = v;
  return true;
}

bool CXMLElement::GetAttrib(const char* name, short& value) const {
  WCFixedString<255> text;
  if (!GetAttrib(name, text)) return false;
  short v = 0;
  if (WUAtoi(text.c_str(), v) != eNoErr) return false;
  value = v;
  return true;
}

bool CXMLElement::GetAttrib(const char* name, float& value) const {
  WCFixedString<255> text;
  if (!GetAttrib(name, text)) return false;
  // WUStod's result is taken as is, so this is true whenever the attribute exists.
  value = static_cast<float>(WUStod(text.c_str()));
  return true;
}

// 0 when the attribute is missing or unreadable, because v keeps its initial value then.
int CXMLElement::GetAttribInt(const char* name) const {
  int v = 0;
  GetAttrib(name, v);
  return v;
}

WCFixedString<63> CXMLElement::GetAttribString(const char* name) const {
  WCFixedString<63> out;
  GetAttrib(name, out);
  return out;
}

// The name compare is exact, so only an attribute spelled ID counts.
bool CXMLElement::GetID(int& id) const { return GetAttrib(kIdName, id); }

bool CXMLElement::GetID(WCFixedStringBase& id) const { return GetAttrib(kIdName, id); }

int32_t CXMLElement::StringToAttribVec(const std::string& attribs, AttribVec& out) {
  return SplitAttribs(attribs, out, [](const std::string& n, const std::string& v) {
    AttribPair p;
    p.name = n.c_str();
    p.value = v.c_str();
    return p;
  });
}

int32_t CXMLElement::StringToAttribStdStringVec(const std::string& attribs,
                                                AttribStdStringVec& out) {
  return SplitAttribs(attribs, out, [](const std::string& n, const std::string& v) {
    return std::pair<WCFixedString<31>, std::string>(WCFixedString<31>(n.c_str()), v);
  });
}

// Values are written without checks, so the result is always 0.
int32_t CXMLElement::AttribVecToString(const AttribVec& pairs, std::string& out) {
  out.clear();
  for (const AttribPair& p : pairs) {
    out += p.name.c_str();
    out += "=\"";
    out += p.value.c_str();
    out += "\"\r";
  }
  return eNoErr;
}

// ---- Sub-elements ----

void CXMLElement::push_back(CXMLElement* element) { m_SubElements.push_back(element); }

// Returns its argument so the new child can be filled straight away; ownership passes to this
// element.
CXMLElement* CXMLElement::push_sub_element(CXMLElement* element) {
  m_SubElements.push_back(element);
  return element;
}

// Searches direct children only and returns the first whose name matches exactly.
const CXMLElement* CXMLElement::SubElement(const char* name) const {
  if (!name) return nullptr;
  for (const CXMLElement* sub : m_SubElements)
    if (std::strcmp(sub->m_Name.c_str(), name) == 0) return sub;
  return nullptr;
}

CXMLElement* CXMLElement::SubElement(const char* name) {
  return const_cast<CXMLElement*>(static_cast<const CXMLElement*>(this)->SubElement(name));
}

// Null when there is no such child, which tells a missing child apart from one with empty text.
const char* CXMLElement::SubElementText(const char* name) const {
  const CXMLElement* sub = SubElement(name);
  return sub ? sub->m_Text.c_str() : nullptr;
}

// Depth 1 counts direct children only; e.g. two children with three children each give 2 at depth
// 1 and 8 at depth 2.
int CXMLElement::CountSubElements(int depth) const {
  if (depth <= 0) return 0;
  int n = static_cast<int>(m_SubElements.size());
  if (depth >= 2)
    for (const CXMLElement* sub : m_SubElements) n += sub->CountSubElements(depth - 1);
  return n;
}

void CXMLElement::ClearSubElements() {
  // Deleting a child runs its destructor, which frees that child's whole subtree in turn.
  for (CXMLElement* sub : m_SubElements) delete sub;
  m_SubElements.clear();
}

void CXMLElement::Clear() {
  // The error state is left as it is.
  m_Name.clear();
  m_Text.clear();
  m_Attribs.clear();
  m_CDATA = false;
  ClearSubElements();
}

// Replaces each child by its own children, in order; e.g. children A(a1, a2) and B(b1) become a1,
// a2, b1, while A and B are deleted together with their text and attributes.
void CXMLElement::PromoteSubElements() {
  ElementVec former;
  former.swap(m_SubElements);
  for (CXMLElement* child : former) {
    for (CXMLElement* grandchild : child->m_SubElements) m_SubElements.push_back(grandchild);
    // Cleared first so that deleting the child does not free the grandchildren just moved up.
    child->m_SubElements.clear();
    delete child;
  }
}

size_t CXMLElement::GetMemoryUsage() const {
  // Counts reserved capacity rather than used size, and adds every descendant recursively.
  size_t n = sizeof(*this) + m_Text.capacity() + m_Attribs.capacity() +
             m_SubElements.capacity() * sizeof(CXMLElement*);
  for (const CXMLElement* sub : m_SubElements) n += sub->GetMemoryUsage();
  return n;
}

}  // namespace XML
}  // namespace KO_UTIL_NS
