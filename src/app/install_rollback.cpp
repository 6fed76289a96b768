// The installation steps under the install record: every change they make is recorded before it is
// made, a completed run drops the copies it set aside, and a failed or cancelled run is undone in
// reverse so that the PC is as it was before the run.
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "app/main_form.h"
#include "product/product.h"
#include "install/install_config.h"
#include "services/install_record.h"
#include "services/record_home.h"
#include "install/recording_platform.h"
#include "product/registration.h"
#include "services/log.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "SetupButtonClick";
constexpr const char* kRollingBackText = "설치 전 상태로 되돌리는 중입니다...";
constexpr const char* kRolledBackText = "설치 전 상태로 되돌렸습니다.";
constexpr const char* kPartlyRolledBackText = "설치 전 상태로 모두 되돌리지는 못했습니다. 되돌리지 못한 것은 설치 로그에 있습니다.";
constexpr const char* kCancelledText = "설치를 취소했습니다.";

// Writes the store's configuration files back to the bytes they had when the steps began; a file the
// run made from nothing goes. The text of each failure, for the log.
std::vector<std::string> GiveBackStoreFiles(Platform& os, const TSetupMainForm::StoreFiles& files) {
    std::vector<std::string> failures;
    for (const auto& [path, bytes] : files) {
        const std::optional<std::string> now = os.FileExists(path) ? os.ReadFileBytes(path) : std::nullopt;
        if (now == bytes) continue;
        if (!(bytes ? os.WriteFileBytes(path, *bytes) : os.DeleteFile(path))) {
            failures.push_back(FormatText("'%s' 파일을 되돌리지 못했습니다.\r", {path}) + os.SystemMessage(os.LastError()));
        }
    }
    return failures;
}

}  // namespace

void TSetupMainForm::WriteEarlyUninstallEntry() {
    if (!ProgramBackCheckBox.Checked() && !ProgramPosCheckBox.Checked()) return;
    // Written before the first file is placed, so that a run stopped at any point leaves a PC that
    // Programs and Features can clean.
    const std::string setupCopy = WindowsFolder + kSetupCopyName;
    ConfigInstaller config(*this, SetupFolderEdit.Text, {});
    config.CopySetupProgram(setupCopy);
    config.WriteUninstallEntry(setupCopy, SetupFolderEdit.Text);
}

bool TSetupMainForm::RunRecordedSteps(bool folderReady) {
    // Without an install folder (only the engine chosen) the record belongs to the working folder.
    const std::string base = folderReady ? SetupFolderEdit.Text : SourceFolder;
    if (base.empty()) return RunInstallSteps();
    // The record and its aside copies live where only administrators can write, never in the install
    // folder, which the store's users may write.
    const RecordHome home = RecordHomeOf(platform_, base);
    std::string problem;
    if (!PrepareRecordHome(platform_, home, problem)) {
        ErrBox(problem, kStep);
        return false;
    }
    InstallRecord record(platform_, home.RecordFile(), home.AsideFolder(), folderReady ? base : "");
    if (!record.BeginRun(problem)) {
        ErrBox(problem, kStep);
        return false;
    }
    // Nor the setup's log, nor the working folder with its downloads.
    std::vector<std::string> ignored = {home.folder, base + "Log\\"};
    if (!SourceFolder.empty()) ignored.push_back(SourceFolder);
    RecordingPlatform recorder(platform_, record, ignored);
    // The store's configuration is never the record's; a failed run gives it back as it found it, from
    // the bytes taken before the configuration was set aside.
    StoreFiles storeFiles;
    if (folderReady) storeFiles.swap(StoreFilesBeforeRun);

    bool succeeded = false;
    std::exception_ptr unexpected;
    RecordingOs = &recorder;
    DeferErrorBoxes = true;
    try {
        WriteEarlyUninstallEntry();
        succeeded = RunInstallSteps();
    } catch (...) {
        unexpected = std::current_exception();
    }
    DeferErrorBoxes = false;
    RecordingOs = nullptr;

    // A run that restarts Windows goes on after the restart: what it did so far stays.
    RolledBackState.clear();
    if (succeeded || RestartRequested) {
        record.Complete();
        ShowDeferredErrorBoxes("");
    } else {
        const bool cancelled = CancelRequested();
        WriteLog(kStep, cancelled ? "설치가 취소되었습니다 (cancelled). 설치 전 상태로 되돌립니다." : "설치하지 못했습니다. 설치 전 상태로 되돌립니다.",
                 false);
        ShowProgress(kStep, kRollingBackText);
        bool everythingUndone = true;
        record.Rollback([this, &everythingUndone](const std::string& text, bool error) {
            everythingUndone = everythingUndone && !error;
            WriteLog(kStep, text, error);
        });
        const std::vector<std::string> storeFailures = GiveBackStoreFiles(platform_, storeFiles);
        for (const std::string& failure : storeFailures) {
            everythingUndone = false;
            WriteLog(kStep, failure, true);
        }
        // The configuration and its backup have their bytes from before the run again: nothing is left to
        // move back from the backup, unless the backup was the store's only copy (no Config.ini beside it),
        // which the driver then makes the configuration again.
        const bool hadConfiguration = !storeFiles.empty() && storeFiles.front().second.has_value();
        if (folderReady && hadConfiguration && storeFailures.empty()) ConfigurationBackedUp = false;
        RolledBackState = everythingUndone ? kRolledBackText : kPartlyRolledBackText;
        WriteLog(kStep, RolledBackState, !everythingUndone);
        if (everythingUndone) LogBackToFallback();
        // An error that escaped a step is told by the driver, with this line under it.
        if (!unexpected) TellRolledBack(cancelled, RolledBackState);
        else ShowDeferredErrorBoxes("");
    }
    // A run that began the record and left nothing in it leaves no record home behind.
    if (!platform_.FileExists(home.RecordFile())) RemoveEmptyRecordHome(platform_, home);
    if (unexpected) std::rethrow_exception(unexpected);
    return succeeded;
}

void TSetupMainForm::SnapshotStoreFiles() {
    StoreFilesBeforeRun.clear();
    for (const char* name : {kConfigFileName, kConfigBackupName}) {
        const std::string path = SetupFolderEdit.Text + name;
        StoreFilesBeforeRun.emplace_back(path, platform_.FileExists(path) ? platform_.ReadFileBytes(path) : std::nullopt);
    }
}

void TSetupMainForm::TellRolledBack(bool cancelled, const std::string& rolledBack) {
    // The options show the PC as the rollback left it, as at the next start: the programs and the VAN
    // module given back, an engine package that stays installed (it cannot be undone) ticked and locked.
    if (!Silent && !cancelled) ShowOptionsOfThePc();
    // The dealer learns the outcome only now, with the PC as the line under it says.
    const std::string state = WithLineUnder(rolledBack, MovedLogLine());
    if (cancelled) {
        DeferredErrorBoxes.clear();
        MsgBox(WithLineUnder(kCancelledText, state), kStep);
        return;
    }
    ShowDeferredErrorBoxes(state);
}

}  // namespace talvona
