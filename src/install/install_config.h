// The configuration step as an object (src/install/install_config.cpp): registers the installation with
// Windows (firewall rules, setup copy, uninstall entry, product values, shortcuts) and gives back the
// store's Config.ini.
#pragma once

#include <string>

#include "install/step_services.h"

namespace talvona {

// The options the configuration step acts on, read from the form's controls by its entry.
struct ConfigChoices {
    bool back = false, pos = false, engine = false;  // the boxes' checked states
    std::string dealerName, dealerPhone;             // the dealer edits' texts
};

class ConfigInstaller : StepServices {
public:
    // installFolder ends with a backslash.
    ConfigInstaller(TSetupMainForm& form, const std::string& installFolder, ConfigChoices choices)
        : StepServices(form), installFolder_(installFolder), choices_(std::move(choices)) {}

    // Firewall rules, setup copy, uninstall entry, product values, the store's Config.ini given back with
    // its defaults, registration helpers and shortcuts; false (the operator told) when it failed.
    bool Run();
    // Copies the running setup to setupCopy unless it runs as that copy.
    void CopySetupProgram(const std::string& setupCopy);
    // Writes the uninstall entry that starts setupCopy to remove installFolder.
    void WriteUninstallEntry(const std::string& setupCopy, const std::string& installFolder);

private:
    std::string EntryVersion(const std::string& setupCopy);
    void WriteProductValues(const std::string& installFolder);
    bool RestoreConfigIni(const std::string& installFolder);
    void WriteConfigIni(const std::string& installFolder);
    void StartRegistrationHelpers(const std::string& installFolder);
    void MakeInstallShortcuts(const std::string& installFolder, const std::string& setupCopy);

    const std::string installFolder_;
    const ConfigChoices choices_;
};

}  // namespace talvona
