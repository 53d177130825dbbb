// ValueXmlHanlder: turns one element's text into a field of another object
// at the element's end (the default when the text is empty).
#pragma once

#include <string>

#include "rack_session/xml/number_text.h"
#include "rack_session/xml/xml_parser.h"

namespace tc_session {

struct ZeroDefaultValue {};
struct FalseDefaultValue {};

namespace detail {
template <class T>
T convert_value_text(const std::string& text);
template <>
inline int convert_value_text<int>(const std::string& text) {
  return parse_int_text(text);
}
template <>
inline double convert_value_text<double>(const std::string& text) {
  return parse_double_text(text);
}
template <>
inline bool convert_value_text<bool>(const std::string& text) {
  return parse_bool_text(text);
}
template <>
inline std::string convert_value_text<std::string>(const std::string& text) {
  return text;
}
}  // namespace detail

template <class T, class DefaultPolicy>
class ValueXmlHanlder : public IXmlHanlder {
 public:
  // Sets the target to the default at once.
  explicit ValueXmlHanlder(T* target, T default_value = T())
      : target(target), default_value(default_value) {
    *target = default_value;
  }

  void start_element(const char*, const char**) override { buffer.clear(); }
  void character_data(const char* text, int length) override {
    buffer.append(text, static_cast<size_t>(length));
  }
  void end_element(const char*) override {
    *target = buffer.empty() ? default_value : detail::convert_value_text<T>(buffer);
  }

 private:
  std::string buffer;
  T* target;
  T default_value;
};

typedef ValueXmlHanlder<int, ZeroDefaultValue> IntValueXmlHanlder;
typedef ValueXmlHanlder<double, ZeroDefaultValue> DoubleValueXmlHanlder;
typedef ValueXmlHanlder<bool, FalseDefaultValue> BoolValueXmlHanlder;
typedef ValueXmlHanlder<std::string, ZeroDefaultValue> TextValueXmlHanlder;

}  // namespace tc_session
