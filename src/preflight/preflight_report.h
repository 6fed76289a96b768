// The preflight report in Korean: what the run would install, replace and remove, the boxes it would
// show, whether it would restart, its blockers and the exit code.
#pragma once

#include <string>

#include "preflight/dry_run_platform.h"

namespace talvona {

struct PreflightFacts {
    std::string computerName;
    std::string when;            // yyyy-mm-dd hh:mm
    std::string windows;         // the Windows the setup found
    std::string answers;         // the answer file, or how the choices were made
    std::string choices;         // what was chosen
    std::string installFolder;
    int exitCode = 0;
    std::string refusal;         // a bad command line or answer file
    bool signedTree = false;     // the maker's key is set: packages must be on the signed digest list
};

std::string ComposePreflightReport(const PreflightFacts& facts, DryRunPlatform& run);

// What an exit code tells the dealer.
std::string ExitCodeMeaning(int exitCode);

}  // namespace talvona
