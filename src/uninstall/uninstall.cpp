// Removal of an installation. The full form (from "/uninstall" and a folder) takes away the firewall
// rules, links, controls, VAN files, the install folder's content, the product values and the uninstall
// entry; the VAN-only form removes the previous VAN module before a new one is installed.
#include "uninstall/uninstaller.h"
#include "product/product.h"
#include "services/install_record.h"
#include "services/record_home.h"
#include "product/registration.h"
#include "base/text.h"
#include "uninstall/uninstall_guard.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

constexpr const char* kStep = "Uninstall";
// The values that earlier setups wrote into the Uninstall key itself.
constexpr const char* kOldEntryValues[] = {"DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion",
                                           "Publisher",   "NoModify",        "NoRepair"};

}  // namespace

bool Uninstaller::Run(bool vanOnly) {
    std::vector<std::string> pending;
    if (vanOnly) {
        if (RemoveVanFiles(pending, true)) return true;
        ErrBox("기존 VAN 모듈이 사용 중이어서 새로 설치할 수 없습니다.\r재부팅 후 다시 설치하여 주십시오.", kStep);
        form_.Close();
        return false;
    }

    const UninstallFolderCheck check = CheckUninstallFolder(Os(), UninstallFolder);
    if (const std::string refusal = UninstallRefusal(check.verdict); !refusal.empty()) {
        ErrBox(refusal, kStep);
        return true;
    }
    const std::string folder = check.folder;
    const bool sweep = check.verdict == UninstallFolderVerdict::Ours;

    // The suite's programs go first, so that the files they hold can be deleted now rather than later.
    form_.CloseRunningPrograms();
    const RecordHome home = RecordHomeOf(Os(), folder);
    if (sweep) MarkRemovalStarted(home);
    form_.SetFirewall(folder, false);
    form_.RemoveShortcuts(folder + "Velmora.exe", true, true);
    form_.RemoveShortcuts(folder + "VelmoraPOS.exe", true, true);
    form_.RemoveShortcuts(Os().ProgramPath(), false, true);
    // The removal link starts the setup's copy in the Windows folder, also when another copy runs now.
    if (!EqualsNoCase(Os().ProgramPath(), WindowsFolder + kSetupCopyName)) {
        form_.RemoveShortcuts(WindowsFolder + kSetupCopyName, false, true);
    }
    if (sweep) UnregisterFolderControls(folder);
    RemoveVanFiles(pending, false);
    std::string kept;
    bool recorded = false;
    if (sweep) {
        recorded = !RemoveRecordedFiles(folder, pending).empty();
        if (!recorded) {
            kept = KeepUnnamedFiles(folder);
            SweepInstallFolder(folder, pending);
        }
        RemoveEmptiedFolders(folder, UninstallSystemFolders(Os()));
    }
    RemoveProductValues();
    if (!pending.empty()) WriteCleanupBatch(pending);
    RemoveUninstallEntry();
    RemoveSetupCopy();
    // The record goes last: a removal cut off before this point is found by the next start.
    if (sweep) RemoveRecordHome(Os(), home);

    if (!pending.empty()) {
        MsgBox(FormatText("%s 프로그램 제거 도중 일부 파일이 삭제되지 않았습니다.\r재부팅하면 지워지지만 지워지지 않을 "
                          "경우 수동으로 제거하십시오.",
                          {kProductName}),
               kStep);
    }
    if (!sweep) {
        MsgBox(FormatText("%s 프로그램이 시스템 폴더에 설치되어 있어 설치 폴더의 파일은 지우지 않았습니다.\r%s 폴더에서 "
                          "%s 프로그램의 파일을 직접 삭제하십시오.",
                          {kProductName, folder, kProductName}),
               kStep);
    }
    if (!kept.empty()) {
        MsgBox(FormatText("설치 프로그램이 설치하지 않은 파일은 지우지 않고 다음 폴더로 옮겼습니다.\r%s", {kept}), kStep);
    }
    if (recorded && Os().DirectoryExists(ExcludeBackslash(folder))) {
        MsgBox(FormatText("설치 프로그램이 설치하지 않은 파일은 지우지 않았습니다.\r%s 폴더를 확인하십시오.", {folder}), kStep);
    }
    // The last box names the log, which the removal kept out of the install folder.
    MsgBox(FormatText("%s 프로그램 제거가 완료되었습니다.\r제거 기록: %s", {kProductName, form_.CurrentLogFile()}), kStep);
    return true;
}

void Uninstaller::MarkRemovalStarted(const RecordHome& home) {
    std::string problem;
    if (!PrepareRecordHome(Os(), home, problem) ||
        !Os().AppendFileBytes(home.RecordFile(),
                              FormatRecordLine({RecordKind::UninstallStarted, RecordTimeStamp(Os()), "", ""}) + "\r\n")) {
        // The removal goes on: without the mark a cut-off removal is only not told at the next start.
        WriteLog(kStep, problem.empty() ? RecordUnwritable(Os(), home.RecordFile()) : problem, true);
    }
}

void Uninstaller::RemoveSetupCopy() {
    // The copy in the Windows folder served only the uninstall entry, which is gone. Running it is this
    // very removal (Programs and Features starts it): then Windows deletes it at the next start.
    const std::string copy = WindowsFolder + kSetupCopyName;
    if (!Os().FileExists(copy)) return;
    if (!EqualsNoCase(Os().ProgramPath(), copy) && Os().DeleteFile(copy)) {
        WriteLog(kStep, FormatText("설치 프로그램의 복사본을 지웠습니다: %s", {copy}), false);
    } else if (Os().DeleteAtRestart(copy)) {
        WriteLog(kStep, FormatText("설치 프로그램의 복사본은 다음에 Windows를 시작할 때 지워집니다: %s", {copy}), false);
    } else {
        WriteLog(kStep, FormatText("설치 프로그램의 복사본을 지우지 못했습니다: %s\r", {copy}) + Os().SystemMessage(Os().LastError()), true);
    }
}

void Uninstaller::UnregisterFolderControls(const std::string& folder) {
    for (const FileEntry& entry : Os().FindFiles(folder + "*.ocx")) {
        if (entry.name.empty() || entry.name[0] == '.' || entry.directory || entry.reparsePoint) continue;
        // "*.ocx" also matches longer extensions through the short names: only controls are unregistered.
        const std::string lower = LowerAscii(entry.name);
        if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".ocx") != 0) continue;
        UnregisterControl(folder, entry.name);
    }
}

void Uninstaller::RemoveProductValues() {
    const RegKey product{RegRoot::LocalMachine, kProductKey};
    if (!Os().KeyExists(product)) return;
    for (const char* value : {"ZentraVelmoraPath", "Path"}) {
        if (Os().ReadValue(product, value)) Os().DeleteValue(product, value);
    }
}

void Uninstaller::RemoveUninstallEntry() {
    Os().DeleteKey({RegRoot::LocalMachine, std::string(kUninstallKey) + "\\" + kProductFolderName});
    // Earlier setups wrote the entry into the Uninstall key itself: those values go only when they are ours.
    const RegKey uninstall{RegRoot::LocalMachine, kUninstallKey};
    const std::optional<RegValue> name = Os().ReadValue(uninstall, "DisplayName");
    if (!name || name->text != kProductName) return;
    for (const char* value : kOldEntryValues) {
        if (Os().ReadValue(uninstall, value)) Os().DeleteValue(uninstall, value);
    }
}

}  // namespace talvona
