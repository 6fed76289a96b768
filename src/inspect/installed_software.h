// The inventory of installed software: its rules that need no PC (src/inspect/installed_software.cpp).
#pragma once

#include <string>

namespace talvona {

// The ".NET Framework Version" list of the inventory's log line: "2.0, 3.5, 4.5.2", or empty.
std::string DotNetVersionList(bool dotNet20, bool dotNet35, bool dotNet45);

}  // namespace talvona
