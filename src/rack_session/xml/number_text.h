// Whole-text number conversions of the rack reader with lexical_cast's
// rules (optional sign, nothing before or after, within range) but always
// in the C locale, whatever locale the host process set. Failures throw
// boost::bad_lexical_cast, as lexical_cast itself would.
#pragma once

#include <cstdint>
#include <string>

namespace tc_session {

int32_t parse_int_text(const std::string& text);
double parse_double_text(const std::string& text);

}  // namespace tc_session
