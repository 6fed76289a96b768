// Closing the window: the tag that stops a running download, and the working folder's removal.
#include "app/main_form.h"
#include "base/text.h"

namespace talvona {

void TSetupMainForm::Close() {
    if (Closed) return;
    // A close asked while the start-up inspections wait is carried out once they have ended.
    if (InspectionsRunning) {
        CloseDeferred = true;
        Tag = 1;  // a running download still stops at once, as its cancel button promises
        return;
    }
    FormClose();
    // A close during the run is its cancel: the window says so at once and stays until the PC is put back.
    if (Busy) {
        ProgressLabel.Caption = "설치를 취소하는 중입니다...";
        CloseButton.Enabled = false;
    }
    // The form itself is destroyed once the handler that closed it has returned (see the destructor).
    Closed = true;
}

void TSetupMainForm::FormClose() { Tag = 1; }

void TSetupMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // Only a working folder that this run chose is removed; never the user's temporary folder itself.
    if (SourceFolderIsWorkingFolder && !SourceFolder.empty()) DeleteFolder("FormDestroy", SourceFolder, true);
    // The run's last line, so that a tool that collects the log tells a restart or a cancel from success.
    WriteLog("FormDestroy", FormatText("설치 프로그램을 마칩니다(종료 코드 %s).", {std::to_string(ExitCode())}), false);
    // The run is over: the next setup may start.
    platform_.ReleaseSetupLock();
}

void TSetupMainForm::CloseButtonClick() {
    if (CloseButton.Enabled) Close();
}

}  // namespace talvona
