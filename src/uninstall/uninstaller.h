// The uninstall as an object (src/uninstall/uninstall.cpp, van_files.cpp, folder_sweep.cpp,
// uninstall_record.cpp, cleanup_batch.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/record_home.h"
#include "install/step_services.h"

namespace talvona {

class Uninstaller : StepServices {
public:
    // uninstallFolder: the folder the command line names (the full form); installFolder: the install
    // folder field's text, where the VAN module's files were also placed.
    Uninstaller(TSetupMainForm& form, const std::string& uninstallFolder, const std::string& installFolder)
        : StepServices(form), UninstallFolder(uninstallFolder), installFolder_(installFolder) {}

    // Full form (vanOnly false): removes the installation in the uninstall folder; VAN-only form: removes
    // the files the installed-VAN record lists. The results are as the form's Uninstall entry describes.
    bool Run(bool vanOnly);

private:
    void MsgBox(const std::string& message, const std::string& stepName) { form_.MsgBox(message, stepName); }
    std::optional<std::string> CanonicalFolder(const std::string& folder) { return form_.CanonicalFolder(folder); }

    void UnregisterControl(const std::string& folder, const std::string& name);
    void UnregisterFolderControls(const std::string& folder);
    std::optional<FileEntry> UninstallEntryOf(const std::string& path);
    // Removes the recorded VAN files; false when one stayed (its path is in pending, the files left for
    // the restart).
    bool RemoveVanFiles(std::vector<std::string>& pending, bool vanOnly);
    bool RemoveVanFile(const std::string& name, std::vector<std::string>& pending, bool alsoInstallFolder);
    void RemoveVanFileFromInstallFolder(const std::string& name);
    // Whether a record line is the full path of a file the module step placed outside the system folder.
    bool VanPlacementLine(const std::string& line);
    // Deletes a recorded placement when it lies below the install folder; any other path is logged.
    void RemovePlacedVanFile(const std::string& path);
    // Deletes one file of the install folder unless it is the store's (logged) or a folder or link.
    void DeleteVanFileInInstallFolder(const std::string& path);
    bool HoldsDatabase(const std::string& folder);
    bool DeleteFileOrLeave(const std::string& path, std::vector<std::string>& pending);
    void DeleteTreeNoFollow(const std::string& folder, std::vector<std::string>& pending);
    void SweepInstallFolder(const std::string& folder, std::vector<std::string>& pending);
    // With an install record in the folder: removes the files and folders it lists (the links wherever
    // they are), the setup's log and the record; the record's path, or empty when there is none.
    std::string RemoveRecordedFiles(const std::string& folder, std::vector<std::string>& pending);
    // Moves every file of the folder's tree that the product's manifests do not name (outside the log
    // and the database folders) to "Kept by the uninstall" beside it; that folder, or empty when none moved.
    std::string KeepUnnamedFiles(const std::string& folder);
    void RemoveEmptiedFolders(const std::string& folder, const std::vector<std::string>& systemFolders);
    void RemoveProductValues();
    void RemoveUninstallEntry();
    // Writes into the folder's record that a removal began, so that the next start can tell one cut off.
    void MarkRemovalStarted(const RecordHome& home);
    // Deletes the setup's copy in the Windows folder, at the next start when it is the running program.
    void RemoveSetupCopy();
    // Leaves the files still in use to the next start: each name the batch can hold exactly goes into
    // TalvonaDel.bat, any other is deleted at the restart by its own (wide) name.
    void WriteCleanupBatch(const std::vector<std::string>& pending);

    const std::string UninstallFolder;
    const std::string installFolder_;
};

}  // namespace talvona
