// The working folder into which packages are downloaded and unpacked, chosen through the form's
// platform (src/inspect/source_folder.cpp).
#pragma once

#include <string>

#include "app/main_form.h"

namespace talvona {

// The file that marks a numbered working folder as this setup's (its name matches "*talvona*").
inline constexpr const char* kWorkingFolderMark = "TalvonaSetup.work";

struct WorkingFolder {
    // With a trailing backslash; empty when no folder could be trusted.
    std::string folder;
    // The folder is the setup's own (its self-extracting folder or a numbered one it made), which
    // closing deletes.
    bool own = false;
};

// Chooses the working folder; the log and the folder operations are the form's.
class WorkingFolderChooser {
public:
    explicit WorkingFolderChooser(TSetupMainForm& form) : form_(form) {}

    WorkingFolder Choose();
    // Whether a folder may hold the downloads: its owner is Administrators or SYSTEM (logged when not).
    bool Trusted(const std::string& folder);

private:
    void MarkWorkingFolder(const std::string& folder);
    Platform& Os() { return form_.Os(); }
    void WriteLog(const std::string& stepName, const std::string& message, bool error) {
        form_.WriteLog(stepName, message, error);
    }
    bool MakeFolder(const std::string& stepName, const std::string& folder, const std::string& caption) {
        return form_.MakeFolder(stepName, folder, caption);
    }
    bool DeleteFolder(const std::string& stepName, const std::string& folder, bool wholeFolder) {
        return form_.DeleteFolder(stepName, folder, wholeFolder);
    }

    TSetupMainForm& form_;
};

}  // namespace talvona
