// The one form Windows resolves a folder to (src/services/file_ops.cpp).
#pragma once

#include <optional>
#include <string>

namespace talvona {

class Platform;

// The folder as a full path with long names and a trailing backslash; nothing for a relative folder or
// one that cannot be resolved.
std::optional<std::string> CanonicalFolder(Platform& os, const std::string& folder);

}  // namespace talvona
