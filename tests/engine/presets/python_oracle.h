// Independent oracles for written bytes. RunPython runs a short Python 3 script (stdlib only) as an independent oracle: the
// script gets the path of a file holding the given bytes as sys.argv[1] and
// its standard output is returned.
#pragma once

#include <string>

namespace ko_test {

std::string RunPython(const std::string& script, const std::string& input_bytes = std::string());

// xmllint (libxml2) finds the text well-formed.
bool XmllintAccepts(const std::string& xml);

}  // namespace ko_test
