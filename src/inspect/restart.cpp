// The restart of Windows, the copy of the setup that the restart starts, and the compatibility layer.
#include "app/main_form.h"
#include "inspect/resume_state.h"
#include "services/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "SaveResumeState";
const RegKey kLayersKey{RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"};

}  // namespace

std::string ResumeCopyFolder(const std::string& windowsFolder) { return windowsFolder + "TalvonaResume\\"; }

std::vector<std::string> CompatibilityLayerPrograms(const std::string& programPath, const std::string& packageFile) {
    std::vector<std::string> programs = {programPath};
    if (!packageFile.empty()) programs.push_back(packageFile);
    return programs;
}

void TSetupMainForm::RestartWindows() {
    MsgBox("지금 'Microsoft Windows'를 재시작 해야합니다.\r열려있는 모든 프로그램을 닫고 '확인'을 눌러 주십시오.", "");
    // An unattended run ends with 3010 so that the rollout tool knows Windows is restarting.
    RestartRequested = true;
    // A refused privilege or request is not reported: the caller closes the window anyway.
    Os().RequestRestart();
}

void TSetupMainForm::SetCompatibilityLayer() {
    if (WindowsMajorVersion <= 5) return;
    if (!Os().CreateKey(kLayersKey)) return;
    for (const std::string& program : CompatibilityLayerPrograms(Os().ProgramPath(), SevenZipSetupFile)) {
        Os().WriteValue(kLayersKey, program, RegValue::String("WINXPSP2"));
    }
}

std::optional<std::string> TSetupMainForm::MakeResumeCopy() {
    // What the restart starts runs elevated at the next administrator's logon: it must sit where only
    // administrators can write, not in a package folder or a temporary folder that any user can change.
    const std::string folder = ResumeCopyFolder(WindowsFolder);
    const bool packageKnown = !SevenZipSetupFile.empty() && Os().FileExists(SevenZipSetupFile);
    const std::string source = packageKnown ? SevenZipSetupFile : Os().ProgramPath();
    // A setup resumed from the copy that has to restart again registers itself as it is.
    if (EqualsNoCase(ExtractFilePath(source), folder) && Os().OwnedByAdministrators(ExcludeBackslash(folder))) {
        return source;
    }
    RemoveResumeCopy();
    const std::string target = folder + ExtractFileName(source);
    if (!Os().CreatePrivateDirectory(ExcludeBackslash(folder)) || !Os().CopyFile(source, target, false)) {
        WriteLog(kStep, FormatText("'%s' 파일을 '%s' 폴더에 복사하지 못했습니다.\r", {source, folder}) +
                            Os().SystemMessage(Os().LastError()),
                 true);
        return std::nullopt;
    }
    // The setup itself reads its deployment settings from beside it.
    const std::string settings = Settings::DefaultFile(Os());
    if (!packageKnown && Os().FileExists(settings)) Os().CopyFile(settings, folder + ExtractFileName(settings), false);
    return target;
}

void TSetupMainForm::RemoveResumeCopy() {
    const std::string folder = ResumeCopyFolder(WindowsFolder);
    if (!Os().DirectoryExists(ExcludeBackslash(folder))) return;
    // The resumed setup (or its package) may be running from the copy: Windows removes it at the next start.
    bool allDeleted = true;
    for (const FileEntry& entry : Os().FindFiles(folder + "*.*")) {
        if (entry.directory) continue;
        if (!Os().DeleteFile(folder + entry.name)) {
            Os().DeleteAtRestart(folder + entry.name);
            allDeleted = false;
        }
    }
    if (allDeleted) {
        Os().ShellDelete(ExcludeBackslash(folder));
    } else {
        Os().DeleteAtRestart(ExcludeBackslash(folder));
    }
}

}  // namespace talvona
