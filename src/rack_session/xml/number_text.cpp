#include "rack_session/xml/number_text.h"

#include <charconv>
#include <locale>
#include <sstream>
#include <type_traits>
#include <typeinfo>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/throw_exception.hpp>

namespace tc_session {

namespace {

template <class T>
[[noreturn]] void throw_bad_cast() {
  boost::throw_exception(boost::bad_lexical_cast(typeid(std::string), typeid(T)));
}

// A whole number text that from_chars finds out of range: lexical_cast reads
// it through the stream, which gives 0 (or the nearest subnormal) for a
// magnitude too small and fails only for one too large. The text has already
// been found well-formed.
double stream_double(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (in.fail()) throw_bad_cast<double>();
  return value;
}

template <class T>
T parse_whole(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes "-" but not "+"; lexical_cast takes both.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
  T value{};
  const std::from_chars_result r = std::from_chars(begin, end, value);
  if (begin == end || r.ptr != end) throw_bad_cast<T>();
  if (r.ec == std::errc::result_out_of_range) {
    if constexpr (std::is_floating_point_v<T>) return stream_double(text);
    throw_bad_cast<T>();
  }
  if (r.ec != std::errc()) throw_bad_cast<T>();
  return value;
}

}  // namespace

int32_t parse_int_text(const std::string& text) { return parse_whole<int32_t>(text); }

double parse_double_text(const std::string& text) { return parse_whole<double>(text); }

}  // namespace tc_session
