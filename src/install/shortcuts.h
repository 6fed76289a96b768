// Shell links of the installed programs as an object (src/install/shortcuts.cpp): made on the common
// desktop and in the program group, found again by their target and removed with the program-group
// folders they leave empty.
#pragma once

#include <string>

#include "install/step_services.h"

namespace talvona {

// The first link (depth first, never into a reparse point) under folder whose target is targetPath,
// compared without regard to case; empty when none.
std::string FindShortcut(Platform& os, const std::string& folder, const std::string& targetPath);

class ShortcutMaker : StepServices {
public:
    explicit ShortcutMaker(TSetupMainForm& form) : StepServices(form) {}

    // Makes a program's links on the common desktop and in a group of the common programs; true when
    // they were saved or the target does not exist.
    bool MakeLinkFile(const std::string& target, const std::string& arguments, const std::string& name,
                      const std::string& group, bool desktop, bool programGroup);
    // Deletes the first link to targetPath (a full path) on the desktop and in the programs tree, and
    // the program-group folders that this leaves empty.
    void RemoveShortcuts(const std::string& targetPath, bool desktop, bool programGroup);

private:
    bool SaveLink(const std::string& linkFile, const ShellLink& link);
};

}  // namespace talvona
