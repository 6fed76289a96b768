// File name patterns as FindFirstFile matches them on Windows.
#pragma once

#include <string>

namespace talvona::sim {

// Whether the name matches the pattern without regard to case, by FindFirstFile's rules: "*" matches any
// characters; "?" one character, or none at the end of the name or before a dot; a "*" before a dot
// stops at the name's last dot; a "." before "*" or "?" or at the end of the pattern also matches the
// end of a name without a dot, so "*.*" matches every name and "x.*" matches "x". Short (8.3) names are
// not matched.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace talvona::sim
