// The uninstall's folder guard as it reads the PC (src/uninstall/uninstall_guard.cpp): the facts of the
// command line's folder gathered from the platform and judged by the rules of uninstall_rules.h.
#pragma once

#include <string>
#include <vector>

#include "uninstall/uninstall_rules.h"

namespace talvona {

// The guard's verdict on the command line's folder and the folder in its canonical form.
struct UninstallFolderCheck {
    UninstallFolderVerdict verdict = UninstallFolderVerdict::NoFolder;
    std::string folder;
};
UninstallFolderCheck CheckUninstallFolder(Platform& os, const std::string& folder);
// The message that refuses an uninstall folder from the command line; empty when it may be removed.
std::string UninstallFolderRefusal(Platform& os, const std::string& folder);
// Windows' own folders (Windows, system, both Program Files, ProgramData, the profiles, the profile),
// canonical with a trailing backslash.
std::vector<std::string> UninstallSystemFolders(Platform& os);

}  // namespace talvona
