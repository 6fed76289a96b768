// The program files step as an object (src/install/program_files.cpp, local_database.cpp): the
// manifest's files for the chosen programs, downloaded, copied into the folder of their category and
// their controls registered; then the local engine and the kiosk package.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/preset_file.h"
#include "install/step_services.h"

namespace talvona {

// The folder a manifest category puts its files into (all folders end with a backslash).
std::string CategoryFolder(const std::string& category, const std::string& installFolder,
                           const std::string& windowsFolder, const std::string& systemFolder);

// A manifest file's length, as far as it is known.
using FileLength = std::function<std::optional<int64_t>(const PresetFileEntry&)>;
// The room the manifest's files take on one drive, and a folder of theirs there.
struct DriveRoom {
    std::string folder;
    int64_t bytes = 0;
};
// The room the files take on each drive (by its free-space root, lower-case) when they are copied into the
// folders of their categories; a file replaced adds its aside copy on the drive of the install record's
// home (asideFolder). Files of unknown length count nothing.
std::map<std::string, DriveRoom> ProgramFilesRoom(Platform& os, const std::vector<PresetFileEntry>& files,
                                                  const std::string& installFolder, const std::string& windowsFolder,
                                                  const std::string& systemFolder, const std::string& asideFolder,
                                                  const FileLength& lengthOf);

// The options the program files step acts on: each box both enabled and checked.
struct ProgramChoices {
    bool pos = false, back = false, engine = false;
};

class ProgramInstaller : StepServices {
public:
    // installFolder ends with a backslash; mariaDBInstalled is the inventory's finding (-1 no engine
    // service, 0 a MySQL service, 1 the product's own); copiedRegistryFiles is emptied and then gets the
    // full path of each registry file copied, in copy order.
    ProgramInstaller(TSetupMainForm& form, const std::string& installFolder, ProgramChoices choices, int mariaDBInstalled,
                     std::vector<std::string>& copiedRegistryFiles)
        : StepServices(form),
          installFolder_(installFolder),
          choices_(choices),
          MariaDBInstalled(mariaDBInstalled),
          CopiedRegistryFiles(copiedRegistryFiles) {}

    // The program files, the local engine and the kiosk package; false (the operator told) when it
    // failed, the programs then taken off the option panel.
    bool Run();
    // Copies the downloaded files of the manifest from the source folder into the folders of their
    // categories below installFolder, registers the controls among them and copies the manual; false
    // (the operator told) at the first copy that fails. A file marked in kept is already in its place.
    bool CopyProgramFiles(const std::vector<PresetFileEntry>& files, const std::string& installFolder,
                          const std::vector<bool>& kept = {});
    // Whether every drive the files to copy go to has room for them; a shortage is told in its own words.
    bool RoomForCopies(const std::vector<PresetFileEntry>& files, const std::string& installFolder,
                       const std::vector<bool>& kept = {});
    // The same before the run changes anything, from the lengths the update server announces for the
    // manifest's files; a shortage is told under stepName. True when the room cannot be told (no
    // manifest): the step finds out itself.
    bool RoomBeforeTheRun(const std::string& stepName);

private:
    bool InstallProgramFiles(bool pos, bool back);
    // The full path a manifest file takes in its category's folder.
    std::string PlacedPath(const PresetFileEntry& file, const std::string& installFolder) const;
    bool RoomOnEveryDrive(const std::vector<PresetFileEntry>& files, const std::string& installFolder,
                          const FileLength& lengthOf, const std::string& stepName);
    bool InstallLocalDatabase();
    // Whether the product's engine service is registered (its service key exists).
    bool EngineServiceRegistered();
    // Deletes an empty earlier engine folder, or moves one with content aside to a dated name.
    bool ClearEarlierEngineFolder(const std::string& folder);
    void InstallKiosk();

    const std::string installFolder_;
    const ProgramChoices choices_;
    const int MariaDBInstalled;
    std::vector<std::string>& CopiedRegistryFiles;
};

}  // namespace talvona
