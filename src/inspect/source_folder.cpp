// The working folder into which packages are downloaded and unpacked.
#include <cstdio>

#include "app/main_form.h"
#include "inspect/previous_install.h"
#include "services/text.h"

namespace talvona {
namespace {

bool StartsWithDot(const FileEntry& e) { return !e.name.empty() && e.name[0] == '.'; }

}  // namespace

// A candidate folder may be reused when it is empty or holds what an earlier run of this setup left.
bool ReusableWorkingFolder(Platform& os, const std::string& folder) {
    bool empty = true;
    for (const FileEntry& e : os.FindFiles(folder + "*.*")) {
        if (!StartsWithDot(e)) empty = false;
    }
    if (empty) return true;
    for (const FileEntry& e : os.FindFiles(folder + "*talvona*.*")) {
        if (!StartsWithDot(e)) return true;
    }
    return false;
}

void TSetupMainForm::GetSourceFolder() {
    SourceFolder = Os().GetSpecialFolder(SpecialFolder::Temp);
    if (SourceFolder.empty()) SourceFolder = "C:\\Temp\\";
    SourceFolder = IncludeBackslash(SourceFolder);

    const std::string program = Os().ProgramPath();
    if (LowerAscii(program).find(LowerAscii(SourceFolder + "7ZipSfx.")) != std::string::npos) {
        SourceFolder = ExtractFilePath(program);
        SourceFolderIsWorkingFolder = true;
        return;
    }
    const std::string temp = SourceFolder;
    for (int n = 0; n < 1000; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", n);
        const std::string candidate = temp + "7ZipSfx." + suffix + "\\";
        if (Os().DirectoryExists(candidate)) {
            if (!ReusableWorkingFolder(Os(), candidate)) continue;
            DeleteFolder("GetSourceFolder", candidate, false);
        } else if (!MakeFolder("GetSourceFolder", candidate, "")) {
            continue;
        }
        SourceFolder = candidate;
        SourceFolderIsWorkingFolder = true;
        return;
    }
}

}  // namespace talvona
