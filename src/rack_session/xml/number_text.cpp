#include "rack_session/xml/number_text.h"

#include <charconv>
#include <typeinfo>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/throw_exception.hpp>

namespace tc_session {

namespace {

template <class T>
T parse_whole(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes "-" but not "+"; lexical_cast takes both.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
  T value{};
  const std::from_chars_result r = std::from_chars(begin, end, value);
  if (begin == end || r.ec != std::errc() || r.ptr != end) {
    boost::throw_exception(boost::bad_lexical_cast(typeid(std::string), typeid(T)));
  }
  return value;
}

}  // namespace

int32_t parse_int_text(const std::string& text) { return parse_whole<int32_t>(text); }

double parse_double_text(const std::string& text) { return parse_whole<double>(text); }

}  // namespace tc_session
