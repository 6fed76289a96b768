// The installation steps in the order the install run calls them.
#include "app/main_form.h"
#include "install/prerequisites.h"

namespace talvona {

std::vector<TSetupMainForm::InstallStep> TSetupMainForm::InstallSteps() {
    // .NET Framework 3.5 SP1 comes first only for the SQL Server editions that need it.
    return {
        {"InstallDotNetFx", [this] { return SqlServerEditionChosen(Chosen(SQLEngineCheckBox), SQLEngineComboBox.Text()); },
         [this] { return InstallDotNetFx(3); }},
        {"InstallInstaller", {}, [this] { return InstallInstaller(); }},
        {"InstallPowerShell", {}, [this] { return InstallPowerShell(); }},
        {"InstallDBFile", {}, [this] { return InstallDBFile(); }},
        {"InstallProgram", {}, [this] { return InstallProgram(); }},
        {"InstallVanModule", {}, [this] { return InstallVanModule(); }},
        {"InstallFont", {}, [this] { return InstallFont(); }},
        {"InstallEtc", {}, [this] { return InstallEtc(); }},
        {"InstallConfig", {}, [this] { return InstallConfig(); }},
    };
}

}  // namespace talvona
