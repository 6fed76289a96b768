// The fonts step and the extras step as objects (src/install/fonts_extras.cpp). Neither stops the run:
// every failure inside them is only logged.
#pragma once

#include <string>
#include <vector>

#include "install/step_services.h"

namespace talvona {

class FontInstaller : StepServices {
public:
    // programsChosen: the POS or the back-office program is being installed.
    FontInstaller(TSetupMainForm& form, bool programsChosen) : StepServices(form), programsChosen_(programsChosen) {}

    // Makes sure the two Korean fonts are there and turns on ClearType; always true.
    bool Run();

private:
    void InstallFontFile(const std::string& sourceName, const std::string& fontFile, const std::string& valueName,
                         const std::string& fontsFolder, const RegKey& fontsKey);

    const bool programsChosen_;
};

class ExtrasInstaller : StepServices {
public:
    // copiedRegistryFiles: the registry files the program files step copied in this run, as full paths.
    ExtrasInstaller(TSetupMainForm& form, bool programsChosen, const std::string& installFolder,
                    std::vector<std::string> copiedRegistryFiles)
        : StepServices(form),
          programsChosen_(programsChosen),
          installFolder_(installFolder),
          copiedRegistryFiles_(std::move(copiedRegistryFiles)) {}

    // The themes (XP), the remote-support control, the C++ 7.1 runtime, the manifest's registry files
    // and the TCP/IP parameters; always true.
    bool Run();

private:
    void InstallThemes();
    void InstallRemoteSupport();
    void InstallRuntimeDlls();
    // Imports the registry files copied into the install folder in this run and no others.
    void ImportRegistryFiles();

    const bool programsChosen_;
    const std::string installFolder_;
    const std::vector<std::string> copiedRegistryFiles_;
};

}  // namespace talvona
