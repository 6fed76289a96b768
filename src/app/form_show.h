// The window's first showing (src/app/form_show.cpp): its rules that need no PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvona {

// The database engine list for a Windows version.
std::vector<std::string> EngineListItems(int32_t major, int32_t minor, int32_t servicePack);

}  // namespace talvona
