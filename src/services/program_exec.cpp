// Starting outside programs, and the one-line status of the progress panel.
#include "app/main_form.h"
#include "services/cancel_button.h"
#include "base/text.h"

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
    UnstartedProgram = programFile;
    if (programFile.find('\\') != std::string::npos && !Os().FileExists(programFile)) {
        Os().SetLastError(winerr::FileNotFound);
        WriteLog(logStep, programFile + " 파일 없음", true);
        return false;
    }
    if (!displayName.empty()) ShowProgress(logStep, FormatText("%s 설치 중...", {displayName}));
    // A Windows program runs in its own folder, so that nothing in this process's folder is found first.
    const std::string folder = ExtractFilePath(programFile);
    const bool systemProgram = !folder.empty() && (EqualsNoCase(folder, SystemFolder) || EqualsNoCase(folder, WindowsFolder) ||
                                                   EqualsNoCase(folder, WindowsFolder + "System32\\"));
    const std::optional<ProcessHandle> process =
        Os().ShellOpen(programFile, parameters, show, systemProgram ? ExcludeBackslash(folder) : "");
    if (!process) {
        const uint32_t shellError = Os().LastError();
        WriteLog(logStep, FormatText("%s 실행 오류 (%s): %s", {programFile, std::to_string(shellError),
                                                             Os().SystemMessage(shellError, programFile)}),
                 true);
        Os().SetLastError(shellError);
        return false;
    }
    UnstartedProgram.clear();
    LastExitCode.reset();
    if (wait) {
        // While the setup waits for a program, the close button cancels the run, as it does during a download.
        CancelButtonDuringWait cancellable(*this);
        while (!Os().WaitForProcess(*process, 50)) {
            Os().ProcessMessages();
            // A cancel is answered at once: the program is left to end by itself (stopping an installer
            // half-way is worse) and the run's rollback takes over.
            if (CancelRequested()) {
                WriteLog(logStep, FormatText("cancelled: %s 의 끝을 기다리지 않습니다.", {programFile}), false);
                Os().CloseProcess(*process);
                return false;
            }
        }
        LastExitCode = Os().ProcessExitCode(*process);
        WriteLog(logStep, FormatText("실행 완료: %s %s (종료 코드 %s)",
                                     {programFile, parameters, LastExitCode ? std::to_string(*LastExitCode) : "알 수 없음"}),
                 false);
    } else {
        WriteLog(logStep, FormatText("실행: %s %s", {programFile, parameters}), false);
    }
    Os().CloseProcess(*process);
    return true;
}

std::string TSetupMainForm::SystemProgramPath(const std::string& name) {
    // The folder GetSystemDirectory names, as the bare name's search finds it: for the 32-bit setup on
    // 64-bit Windows the file system redirects it to SysWOW64, so the same program runs as before.
    const std::string systemDirectory = WindowsFolder + "System32\\";
    for (const std::string& folder : {systemDirectory, WindowsFolder}) {
        if (!WindowsFolder.empty() && Os().FileExists(folder + name)) return folder + name;
    }
    return systemDirectory + name;
}

}  // namespace talvona
