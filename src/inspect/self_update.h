// The self-update check's version rules (src/inspect/self_update.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvona {

// A setup version "a.b.c.d" as four numbers, blanks and a UTF-8 byte-order mark around it ignored;
// nothing when it is not four numbers.
std::optional<std::vector<uint32_t>> ParseSetupVersion(const std::string& text);
// Whether the server's line announces a newer setup than the own version (an empty own version is older).
bool ServerVersionIsNewer(const std::vector<uint32_t>& server, const std::string& ownVersion);

}  // namespace talvona
