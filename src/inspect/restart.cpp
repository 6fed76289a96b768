// The copy of the setup that the restart starts, and the compatibility layer.
#include "app/settings.h"
#include "inspect/resume_state.h"
#include "base/text.h"

namespace talvona {
namespace {

const RegKey kLayersKey{RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"};

}  // namespace

std::string ResumeCopyFolder(const std::string& windowsFolder) { return windowsFolder + "TalvonaResume\\"; }

std::vector<std::string> CompatibilityLayerPrograms(const std::string& programPath, const std::string& packageFile) {
    std::vector<std::string> programs = {programPath};
    if (!packageFile.empty()) programs.push_back(packageFile);
    return programs;
}

void WriteCompatibilityLayer(Platform& os, int32_t windowsMajor, const std::string& packageFile) {
    if (windowsMajor <= 5) return;
    if (!os.CreateKey(kLayersKey)) return;
    for (const std::string& program : CompatibilityLayerPrograms(os.ProgramPath(), packageFile)) {
        os.WriteValue(kLayersKey, program, RegValue::String("WINXPSP2"));
    }
}

ResumeCopy PlaceResumeCopy(Platform& os, const std::string& windowsFolder, const std::string& packageFile) {
    // What the restart starts runs elevated at the next administrator's logon: it must sit where only
    // administrators can write, not in a package folder or a temporary folder that any user can change.
    const std::string folder = ResumeCopyFolder(windowsFolder);
    const bool packageKnown = !packageFile.empty() && os.FileExists(packageFile);
    const std::string source = packageKnown ? packageFile : os.ProgramPath();
    // A setup resumed from the copy that has to restart again registers itself as it is.
    if (EqualsNoCase(ExtractFilePath(source), folder) && os.OwnedByAdministrators(ExcludeBackslash(folder))) {
        return {source, ""};
    }
    DeleteResumeCopy(os, windowsFolder);
    const std::string target = folder + ExtractFileName(source);
    if (!os.CreatePrivateDirectory(ExcludeBackslash(folder)) || !os.CopyFile(source, target, false)) {
        return {std::nullopt,
                FormatText("'%s' 파일을 '%s' 폴더에 복사하지 못했습니다.\r", {source, folder}) + os.SystemMessage(os.LastError())};
    }
    // The setup itself reads its deployment settings from beside it.
    const std::string settings = Settings::DefaultFile(os);
    if (!packageKnown && os.FileExists(settings)) os.CopyFile(settings, folder + ExtractFileName(settings), false);
    return {target, ""};
}

void DeleteResumeCopy(Platform& os, const std::string& windowsFolder) {
    const std::string folder = ResumeCopyFolder(windowsFolder);
    if (!os.DirectoryExists(ExcludeBackslash(folder))) return;
    // The resumed setup (or its package) may be running from the copy: Windows removes it at the next start.
    bool allDeleted = true;
    for (const FileEntry& entry : os.FindFiles(folder + "*.*")) {
        if (entry.directory) continue;
        if (!os.DeleteFile(folder + entry.name)) {
            os.DeleteAtRestart(folder + entry.name);
            allDeleted = false;
        }
    }
    if (allDeleted) {
        os.ShellDelete(ExcludeBackslash(folder));
    } else {
        os.DeleteAtRestart(ExcludeBackslash(folder));
    }
}

}  // namespace talvona
