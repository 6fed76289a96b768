// The install button: validate the folder, close the suite's programs, keep the store's configuration,
// and run the installation steps in their fixed order.
#include "app/cut_run_entry.h"
#include "app/install_run.h"
#include "app/main_form.h"
#include "product/product.h"
#include "services/log.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr int kQueryEndSessionTimeoutMs = 5000;

struct SuiteWindow {
    const char* title;
    const char* windowClass;
};
constexpr SuiteWindow kSuiteWindows[] = {
    {"PosMainForm", "TMain_F"},
    {"탈보나", "TfrmMain"},
    {"TalvonaMerivo™ ASP 자료 전송", "TMerivoTRMainForm"},
};

// The window's busy state for the whole run, and the idle state back on every way out.
class BusyState {
public:
    explicit BusyState(TSetupMainForm& form) : form_(form) {
        form_.Busy = true;
        form_.SystemMenu = false;
        form_.MainPanel.Enabled = false;
        form_.SetupButton.Enabled = false;
        form_.CloseButton.Enabled = false;
        form_.ProgressPanel.Visible = true;
    }
    ~BusyState() {
        form_.MainPanel.Enabled = true;
        form_.SetupFolderEdit.Enabled = false;
        form_.SetupButton.Enabled = false;
        form_.CloseButton.Enabled = true;
        form_.SystemMenu = true;
        form_.Busy = false;
        form_.ProgressPanel.Visible = false;
    }

private:
    TSetupMainForm& form_;
};

}  // namespace

bool ForbiddenInstallFolder(const std::string& folder, const std::vector<std::string>& systemFolders) {
    const std::string candidate = LowerAscii(IncludeBackslash(folder));
    if (candidate == "c:\\") return true;
    for (const std::string& system : systemFolders) {
        if (!system.empty() && candidate == LowerAscii(IncludeBackslash(system))) return true;
    }
    return false;
}

void TSetupMainForm::CloseRunningPrograms() {
    for (int pass = 0; pass < 3; ++pass) {
        for (const SuiteWindow& row : kSuiteWindows) {
            if (*row.title == '\0' && *row.windowClass == '\0') continue;
            const WindowHandle window = Os().FindTopWindow(row.windowClass, row.title);
            if (window == 0) continue;
            // A hung program must not hold the setup for ever: the send gives up after a while.
            Os().SendQueryEndSession(window, kQueryEndSessionTimeoutMs);
            Os().Sleep(500);
        }
    }
}

bool TSetupMainForm::PrepareInstallFolder() {
    if (SetupFolderEdit.Text.empty()) {
        ErrBox(FormatText("%s를 지정하십시오.", {SetupFolderLabel.Caption}), "SetupButtonClick");
        return false;
    }
    // Compared in the form Windows resolves them to, so that "C:\.", "C:/Windows/" or a short name
    // cannot pass for another folder; a relative folder is refused outright.
    const std::optional<std::string> folder = CanonicalFolder(SetupFolderEdit.Text);
    std::vector<std::string> systemFolders;
    for (const std::string& system : {WindowsFolder, SystemFolder, ProgramFilesFolder}) {
        systemFolders.push_back(CanonicalFolder(system).value_or(system));
    }
    if (!folder || ForbiddenInstallFolder(*folder, systemFolders)) {
        ErrBox(FormatText("%s 폴더에는 설치할 수 없습니다.", {SetupFolderEdit.Text}), "SetupButtonClick");
        return false;
    }
    SetupFolderEdit.Text = *folder;
    if (!ProgramInstalledFolder.empty() && ProgramInstalledFolder != SetupFolderEdit.Text) {
        const std::string question =
            FormatText("%s 프로그램이 다음 폴더에 설치되어 있었습니다.\r(%s)\r\r%s를 변경하시겠습니까?",
                       {kProductName, ProgramInstalledFolder, SetupFolderLabel.Caption});
        if (!AskBox(question, "SetupButtonClick")) {
            SetupFolderEdit.Text = ProgramInstalledFolder;
            return false;
        }
    }
    if (!RoomForTheRun()) {
        // The manifest's download took the window's close button; the run stops before it began.
        CloseButton.Enabled = true;
        SystemMenu = true;
        return false;
    }
    // Making the folder is the run's first change of the PC: from here its log is the installation's.
    LogInInstallFolder();
    return MakeFolder("SetupButtonClick", SetupFolderEdit.Text, SetupButton.Caption);
}

void TSetupMainForm::BackUpConfiguration() {
    const std::string config = SetupFolderEdit.Text + kConfigFileName;
    const std::string backup = SetupFolderEdit.Text + kConfigBackupName;
    try {
        // A backup without a configuration beside it is the store's only copy, left by a run that
        // never finished: keep it rather than delete it.
        if (Os().FileExists(backup) && !Os().FileExists(config)) {
            ConfigurationBackedUp = true;
            return;
        }
        if (Os().FileExists(backup)) Os().DeleteFile(backup);
        if (Os().FileExists(config)) ConfigurationBackedUp = Os().MoveFile(config, backup, false);
    } catch (const std::exception& e) {
        WriteLog("SetupButtonClick", e.what(), true);
    }
}

void TSetupMainForm::RestoreConfiguration(bool runSucceeded) {
    if (!ConfigurationBackedUp) return;
    ConfigurationBackedUp = false;
    const std::string config = SetupFolderEdit.Text + kConfigFileName;
    const std::string backup = SetupFolderEdit.Text + kConfigBackupName;
    if (!Os().FileExists(backup)) return;
    // After a successful run the configuration step has written the new Config.ini from the backup.
    if (runSucceeded && Os().FileExists(config)) return;
    if (!Os().MoveFile(backup, config, true)) {
        WriteLog("SetupButtonClick", FormatText("'%s' 파일을 되돌리지 못했습니다.\r", {backup}) +
                                         Os().SystemMessage(Os().LastError()), true);
    }
}

bool TSetupMainForm::RunInstallSteps() {
    for (const InstallStep& step : Steps) {
        if (step.when && !step.when()) continue;
        FailureReason.clear();
        if (!step.run()) return false;
        // A cancel inside a step that carries on (an outside program no longer waited for) ends the run here.
        if (CancelRequested()) return false;
    }
    return true;
}

void TSetupMainForm::SetupButtonClick() {
    // Until the steps have all returned true, a run that stops here has failed.
    Outcome = RunOutcome::Failed;
    if (Chosen(VanModuleCheckBox) && VanModuleComboBox.ItemIndex < 0) VanModuleCheckBox.SetChecked(false);
    if (Chosen(SQLDBFileCheckBox) &&
        !(SQLEngineCheckBox.Checked() && (!SQLEngineComboBox.Enabled || SQLEngineComboBox.ItemIndex > 0))) {
        SQLDBFileCheckBox.SetChecked(false);
    }
    const bool needsFolder = Chosen(ProgramBackCheckBox) || Chosen(ProgramPosCheckBox) || Chosen(VanModuleCheckBox) ||
                             Chosen(SQLDBFileCheckBox);
    if (needsFolder && !PrepareInstallFolder()) return;
    if (!needsFolder) LogInInstallFolder();

    if (SQLEngineComboBox.Text() == kSql2008R2Edition && PowerShellVersion.major < 1) {
        MsgBox(FormatText("'%s' 설치에 필요한\r'Microsoft Windows PowerShell'을 설치하는 도중 시스템이 재부팅됩니다.\r"
                          "재부팅 후 설치 프로그램이 자동으로 실행되지 않으면 다시 실행하십시오.",
                          {SQLEngineComboBox.Text()}),
               "SetupButtonClick");
    }
    CloseRunningPrograms();
    UndoCutRun(*this, needsFolder);
    // A cut run of the previous installation found at start is undone whatever is ticked now; the
    // engine row then shows the PC as the undo left it.
    if (!CutRunFolder.empty()) {
        const bool undoneAbove = needsFolder && EqualsNoCase(CutRunFolder, SetupFolderEdit.Text);
        if (!undoneAbove && UndoCutRunIn(*this, CutRunFolder) && !Silent) GetInstalledPrograms(false);
        CutRunFolder.clear();
    }
    StoreFilesBeforeRun.clear();
    if (needsFolder) SnapshotStoreFiles();
    if (Chosen(ProgramPosCheckBox) || Chosen(ProgramBackCheckBox)) BackUpConfiguration();

    bool succeeded = false;
    std::string unexpected;
    {
        BusyState busy(*this);
        try {
            succeeded = RunRecordedSteps(needsFolder);
        } catch (const std::exception& e) {
            unexpected = e.what();
        }
        RestoreConfiguration(succeeded);
        if (succeeded) Outcome = RunOutcome::Succeeded;
        else if (Downloads.DownloadCancelled || Tag == 1) Outcome = RunOutcome::Cancelled;
        if (succeeded) {
            const std::string moved = MovedLogLine();
            MsgBox(FormatText("%s 설치가 완료 되었습니다.", {kProductName}) + (moved.empty() ? "" : "\r" + moved), "SetupButtonClick");
            Close();
        }
    }
    if (!unexpected.empty()) {
        WriteLog("SetupButtonClick", unexpected, true);
        // The toolkit's own box for an error that escaped a step, with the rollback's line under it.
        const std::string told = WithLineUnder(WithLineUnder(unexpected, FailureReason), RolledBackState);
        FailureReason.clear();
        if (!Silent) Os().MessageBox(told, "Talvona Setup", BoxKind::Error);
    }
}

}  // namespace talvona
