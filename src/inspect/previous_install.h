// The product registry key and the installed-VAN record of an earlier installation.
#pragma once

#include <string>

#include "platform/platform.h"

namespace talvona {

// The ordinal of the operator named by the first section line of the installed-VAN record that names
// one exactly (case counts), or -1.
int FirstRecordedVan(const std::string& recordText);

// What an earlier installation left: the install folder to propose, the programs in it, and the
// operator of the installed-VAN record.
struct PreviousInstall {
    std::string folder;  // with a trailing backslash
    bool backThere = false, posThere = false;
    int van = -1;
};
// The earlier installation as the product key and the record in systemFolder show it; without a
// recorded folder, proposedFolder, or when that is empty the default on D: or in Program Files.
PreviousInstall FindPreviousInstall(Platform& os, const std::string& systemFolder, const std::string& proposedFolder);

// A numbered working folder may be reused when it is empty or holds what an earlier run of this setup left.
bool ReusableWorkingFolder(Platform& os, const std::string& folder);

}  // namespace talvona
