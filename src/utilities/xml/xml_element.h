// One element of an in-memory XML document: name, text, CDATA flag,
// attributes in insertion order and owned sub-elements in document order.
// Attributes are kept as one text of records  name="value"\r  so that an
// element costs one allocation for all of them; values are stored raw and
// escaped only when written. A default-constructed element is not valid
// (-6005) until something fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "utilities/errors/validatable.h"
#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace XML {

class KO_UTIL_API CXMLElement : public WUValidatable {
 public:
  static constexpr size_t element_name_max_length = 63;
  static constexpr size_t attrib_name_max_length = 31;
  static constexpr size_t attrib_text_max_length = 255;

  using AttribPair = WCFixedStringPair<31, 255>;
  using AttribVec = std::vector<AttribPair>;
  using AttribStdStringVec = std::vector<std::pair<WCFixedString<31>, std::string>>;
  using ElementVec = std::vector<CXMLElement*>;
  using Manipulator = std::ios_base& (*)(std::ios_base&);

  CXMLElement();
  CXMLElement(const char* name, const char* text);
  CXMLElement(const char* name, const char* text, size_t length);
  CXMLElement(const char* name, short value, Manipulator m = std::dec);
  CXMLElement(const char* name, unsigned short value, Manipulator m = std::dec);
  CXMLElement(const char* name, int value, Manipulator m = std::dec);
  CXMLElement(const char* name, unsigned int value, Manipulator m = std::dec);
  CXMLElement(const char* name, int64_t value, Manipulator m = std::dec);
  // The manipulator is ignored: six decimals with trailing zeros trimmed.
  CXMLElement(const char* name, double value, Manipulator m = std::dec);
  // counted: a length byte followed by that many characters.
  CXMLElement(const char* name, const unsigned char* counted);
  CXMLElement(const char* name, bool value);
  CXMLElement(const CXMLElement& other);
  CXMLElement(CXMLElement&& other) noexcept;
  CXMLElement& operator=(const CXMLElement& other);
  CXMLElement& operator=(CXMLElement&& other) noexcept;
  ~CXMLElement() override;

  // ---- Attributes (first record of a name wins every lookup) ----
  // False, and nothing stored, for a value holding a double quote followed
  // by a carriage return: the record could not be read back.
  bool AddAttrib(const char* name, const char* value);
  void AddAttrib(const char* name, int value);
  void AddAttrib(const char* name, float value);
  bool SetAttrib(const char* name, const char* value);
  void SetAttrib(const char* name, int value);
  void SetAttrib(const char* name, float value);
  bool FindAttribValuePosition(const char* name, size_t& start, size_t& end) const;
  bool AttribExists(const char* name) const;
  bool GetAttrib(const char* name, std::string& value) const;
  bool GetAttrib(const char* name, WCFixedStringBase& value) const;
  bool GetAttrib(const char* name, int& value) const;
  bool GetAttrib(const char* name, short& value) const;
  bool GetAttrib(const char* name, float& value) const;
  int GetAttribInt(const char* name) const;
  WCFixedString<63> GetAttribString(const char* name) const;
  bool GetID(int& id) const;
  bool GetID(WCFixedStringBase& id) const;
  const std::string& GetAttribString() const { return m_Attribs; }
  void GetAttribString(std::string& out) const { out = m_Attribs; }

  // 0, or -6007 when a record lacks its closing quote and carriage return
  // (the complete records before it are kept).
  static int32_t StringToAttribVec(const std::string& attribs, AttribVec& out);
  static int32_t StringToAttribStdStringVec(const std::string& attribs, AttribStdStringVec& out);
  static int32_t AttribVecToString(const AttribVec& pairs, std::string& out);

  // ---- Sub-elements (owned; hand over heap elements only) ----
  void push_back(CXMLElement* element);
  CXMLElement* push_sub_element(CXMLElement* element);
  const CXMLElement* SubElement(const char* name) const;
  CXMLElement* SubElement(const char* name);
  const char* SubElementText(const char* name) const;
  int CountSubElements(int depth) const;
  void ClearSubElements();
  void Clear();
  void PromoteSubElements();
  size_t GetMemoryUsage() const;

  // Readable by users of the tree.
  WCFixedString<63> m_Name;
  std::string m_Text;
  bool m_CDATA = false;
  ElementVec m_SubElements;
  // The enclosing element while a parse is inside this one; null otherwise.
  CXMLElement* m_Parent = nullptr;

 private:
  std::string m_Attribs;
};

}  // namespace XML
}  // namespace KO_UTIL_NS
