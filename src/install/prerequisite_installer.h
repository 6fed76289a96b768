// The prerequisite steps as an object (src/install/prerequisites.cpp): .NET Framework, Windows
// Installer and PowerShell, each downloaded from the common folder and run when the PC lacks it.
#pragma once

#include <string>

#include "install/prerequisites.h"
#include "install/step_services.h"

namespace talvona {

// The inventory's findings on the prerequisites, as the form keeps them: reading the inventory again
// after an installer refreshes them, and Windows Installer is marked present where Windows has no
// package for it.
struct PrerequisiteInventory {
    const bool& DotNet35Installed;
    const bool& DotNet45Installed;
    TVersion& InstallerVersion;
    const TVersion& PowerShellVersion;
};

class PrerequisiteInstaller : StepServices {
public:
    // engineChosen: the engine box is both enabled and checked; engineEdition: the engine list's text.
    PrerequisiteInstaller(TSetupMainForm& form, bool engineChosen, const std::string& engineEdition, bool windowsEmbedded,
                          PrerequisiteInventory inventory)
        : StepServices(form),
          engineChosen_(engineChosen),
          engineEdition_(engineEdition),
          WindowsEmbedded(windowsEmbedded),
          DotNet35Installed(inventory.DotNet35Installed),
          DotNet45Installed(inventory.DotNet45Installed),
          InstallerVersion(inventory.InstallerVersion),
          PowerShellVersion(inventory.PowerShellVersion) {}

    // Installs a missing .NET Framework of a kind (3: 3.5 SP1, 4: 4.5.2); true to go on.
    bool InstallDotNetFx(int kind);
    bool InstallInstaller();
    // Installs PowerShell 1.0 for the 2008 R2 engine where it is missing; after the installation the
    // run stops for a restart (false).
    bool InstallPowerShell();

private:
    // Downloads a package of the common folder and runs it, shown, waiting for its end (a ".msu" through
    // the system's update installer); true when both worked.
    bool RunPrerequisite(const std::string& stepName, const std::string& displayName, const std::string& package,
                         const std::string& parameters);
    // The imaging component on embedded Windows XP, with the system's wmphoto.dll moved aside for it
    // and put back when its installer fails.
    bool InstallImagingComponent();
    // The failure box of a prerequisite, with the system's text for the last error when asked.
    void PrerequisiteFailed(const std::string& stepName, const std::string& displayName, bool withSystemText);
    bool SqlServerEditionChosen() const { return talvona::SqlServerEditionChosen(engineChosen_, engineEdition_); }
    // The inventory, the preflight's view of an outside installer and the restart stay the form's.
    void ReadInventoryFields(bool full) { form_.ReadInventoryFields(full); }
    bool OutsideInstallerWorked(bool effectSeen) const { return form_.OutsideInstallerWorked(effectSeen); }
    void SaveResumeState() { form_.SaveResumeState(); }
    void RestartWindows() { form_.RestartWindows(); }
    void Close() { form_.Close(); }

    const bool engineChosen_;
    const std::string engineEdition_;
    const bool WindowsEmbedded;
    const bool& DotNet35Installed;
    const bool& DotNet45Installed;
    TVersion& InstallerVersion;
    const TVersion& PowerShellVersion;
};

}  // namespace talvona
