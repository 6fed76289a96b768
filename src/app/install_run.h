// The install run's rules that need no window (src/app/install_run.cpp).
#pragma once

#include <string>
#include <vector>

namespace talvona {

// Whether an install folder is one of the system's own folders or the root of C: (all canonical).
bool ForbiddenInstallFolder(const std::string& folder, const std::vector<std::string>& systemFolders);

}  // namespace talvona
