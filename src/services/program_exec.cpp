// Starting outside programs, and the one-line status of the progress panel.
#include "app/main_form.h"
#include "services/text.h"

namespace talvona {

void TSetupMainForm::ShowProgress(const std::string& stepName, const std::string& text) {
    ProgressLabel.Caption = text;
    Os().ProcessMessages();
    WriteLog(stepName, text, false);
}

bool TSetupMainForm::ExecuteProgram(const std::string& stepName, const std::string& programFile,
                                    const std::string& parameters, const std::string& displayName, bool show,
                                    bool wait) {
    const std::string logStep = stepName + "-ExecuteProgram";
    if (programFile.find('\\') != std::string::npos && !Os().FileExists(programFile)) {
        Os().SetLastError(winerr::FileNotFound);
        WriteLog(logStep, programFile + " 파일 없음", true);
        return false;
    }
    if (!displayName.empty()) ShowProgress(logStep, FormatText("%s 설치 중...", {displayName}));
    const std::optional<ProcessHandle> process = Os().ShellOpen(programFile, parameters, show, "");
    if (!process) {
        const uint32_t shellError = Os().LastError();
        WriteLog(logStep, programFile + " 실행 오류", true);
        Os().SetLastError(shellError);
        return false;
    }
    if (wait) {
        while (!Os().WaitForProcess(*process, 50)) Os().ProcessMessages();
    }
    Os().CloseProcess(*process);
    return true;
}

}  // namespace talvona
