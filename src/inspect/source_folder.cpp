// The working folder into which packages are downloaded and unpacked.
#include <cstdio>

#include "inspect/source_folder.h"

#include "inspect/previous_install.h"
#include "base/text.h"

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

void WorkingFolderChooser::MarkWorkingFolder(const std::string& folder) {
    // A run cut off before it emptied the folder leaves its downloads here: the mark lets the next start
    // know the folder as this setup's and reuse it instead of passing it by for good.
    Os().WriteFileBytes(folder + kWorkingFolderMark, "Talvona setup working folder\r\n");
}

bool WorkingFolderChooser::Trusted(const std::string& folder) {
    // Downloaded programs wait here before they run with administrator rights: a folder that another
    // user owns could have them swapped in the meantime.
    if (Os().OwnedByAdministrators(folder)) return true;
    WriteLog("GetSourceFolder", FormatText("관리자 소유가 아닌 폴더는 작업 폴더로 쓰지 않습니다: %s", {folder}), false);
    return false;
}

WorkingFolder WorkingFolderChooser::Choose() {
    WorkingFolder chosen;
    std::string& SourceFolder = chosen.folder;
    SourceFolder = Os().GetSpecialFolder(SpecialFolder::Temp);
    if (SourceFolder.empty()) SourceFolder = "C:\\Temp\\";
    SourceFolder = IncludeBackslash(SourceFolder);
    const std::string program = Os().ProgramPath();
    if (LowerAscii(program).find(LowerAscii(SourceFolder + "7ZipSfx.")) != std::string::npos &&
        Trusted(ExtractFilePath(program))) {
        SourceFolder = ExtractFilePath(program);
        chosen.own = true;
        return chosen;
    }
    const std::string temp = SourceFolder;
    MakeFolder("GetSourceFolder", temp, "");
    for (int n = 0; n < 1000; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", n);
        const std::string candidate = temp + "7ZipSfx." + suffix + "\\";
        if (Os().DirectoryExists(candidate)) {
            if (!ReusableWorkingFolder(Os(), candidate) || !Trusted(candidate)) continue;
            DeleteFolder("GetSourceFolder", candidate, false);
        } else if (!Os().CreatePrivateDirectory(ExcludeBackslash(candidate))) {
            WriteLog("GetSourceFolder-MakeFolder", candidate + ": " + Os().SystemMessage(Os().LastError()), true);
            continue;
        }
        SourceFolder = candidate;
        chosen.own = true;
        MarkWorkingFolder(candidate);
        return chosen;
    }
    // The temporary folder itself is the last resort, and only when no other user could write into it.
    if (!Trusted(temp)) {
        WriteLog("GetSourceFolder", FormatText("작업 폴더를 정하지 못했습니다: %s", {temp}), true);
        SourceFolder.clear();
    }
    return chosen;
}

}  // namespace talvona
