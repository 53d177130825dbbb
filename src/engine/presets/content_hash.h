// GetContentHashString: the key of de-duplicated plugin_preset and
// internal_routes rows, SHA3-256 of the text as 64 lower-case hex characters.
#pragma once

#include <string>

// Throws std::runtime_error when the digest cannot be computed: a wrong key
// would silently merge or split shared rows.
std::string GetContentHashString(const std::string& text);
