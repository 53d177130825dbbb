// Independent oracles for written bytes, outside the test's scratch folder.
#pragma once

#include <string>

namespace ko_test {

// Runs a Python 3 script (stdlib only) given the path of a file holding the
// bytes as sys.argv[1]; returns its standard output.
std::string RunPython(const std::string& script, const std::string& input_bytes = std::string());

// xmllint (libxml2) finds the text well-formed.
bool XmllintAccepts(const std::string& xml);

}  // namespace ko_test
