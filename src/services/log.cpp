// The setup log and the three message boxes: every report of every step passes through here.
#include "app/main_form.h"
#include "services/log.h"
#include "base/log_line.h"
#include "base/text.h"

namespace talvona {
namespace {

// The step name a box is logged under: the caller's and the box's suffix; an unattended run logs
// even the boxes that name no step, since nobody sees them.
std::string BoxStep(const std::string& stepName, const char* suffix, bool silent) {
    if (stepName.empty()) return silent ? std::string("Unattended") + suffix : "";
    return stepName + suffix;
}

}  // namespace

std::string SetupTitle() { return "Talvona ZentraVelmora Setup"; }

std::string LogGoesOnHereText(const std::string& file, const std::string& systemMessage) {
    return FormatText("%s에 더 쓸 수 없어 여기에 이어 씁니다: %s", {file, systemMessage});
}

std::string WithLineUnder(const std::string& message, const std::string& line) {
    if (line.empty()) return message;
    return message + (!message.empty() && message.back() == '\r' ? "\n" : "\r\n") + line;
}

std::string TSetupMainForm::CurrentLogFile() {
    // A removal takes the install folder and its log with it: its lines go where they survive it, as do
    // those of a bundle's layout, which has no install folder. An unattended run has nobody to read a
    // box: its lines always go somewhere (UnattendedLogFolder). Until the run changes the PC its lines
    // wait in the fallback log; with the window, none are kept before the install folder is known.
    const std::string folder = UninstallMode || LayoutMode || logInFallback_ ? FallbackLogFolder()
                               : Silent                      ? (logInInstallFolder_ ? UnattendedLogFolder() : FallbackLogFolder())
                               : SetupFolderEdit.Text.empty()  ? ""
                               : logInInstallFolder_           ? SetupFolderEdit.Text
                                                               : FallbackLogFolder();
    return folder.empty() ? "" : LogFileName(folder + "Log", Os().Now());
}

std::string TSetupMainForm::MovedLogLine() {
    return logInFallback_ ? FormatText("설치 로그의 폴더에 더 쓸 수 없어 로그를 %s에 이어 썼습니다.", {CurrentLogFile()}) : "";
}

void TSetupMainForm::WriteLog(const std::string& stepName, const std::string& message, bool error) {
    try {
        const std::string fileName = CurrentLogFile();
        if (fileName.empty()) return;
        const std::string entry = Os().ToAnsi(FormatLogEntry(error, Os().Now(), stepName, MaskSecrets(message, Config.Secrets())));
        if (AppendLogLine(fileName, entry)) {
            runLogLines_ += entry;
            return;
        }
        if (logInFallback_ || UninstallMode || !logInInstallFolder_) return;
        // The log's folder takes no more (a full drive, a folder made read-only): the run's lines go on
        // in the fallback log, which says first where they come from.
        const uint32_t lastError = Os().LastError();
        logInFallback_ = true;
        const std::string moved = LogGoesOnHereText(fileName, Os().SystemMessage(lastError));
        runLogLines_ = Os().ToAnsi(FormatLogEntry(true, Os().Now(), "WriteLog", moved)) + entry;
        AppendLogLine(CurrentLogFile(), runLogLines_);
        Os().SetLastError(lastError);
    } catch (...) {
        // A line that cannot be written is lost; the caller goes on.
    }
}

bool TSetupMainForm::AppendLogLine(const std::string& fileName, const std::string& entry) {
    // Appending keeps every earlier line safe should the setup die while writing this one, and a line goes
    // in whole or not at all. The folder is looked for once; a line that cannot be appended makes it
    // again (it may have been removed). The log is never the install record's: it goes past the recorder.
    const std::string logFolder = ExcludeBackslash(ExtractFilePath(fileName));
    if (logFolder == madeLogFolder_ && platform_.AppendFileBytes(fileName, entry)) return true;
    try {
        if (!ForceDirectories(platform_, logFolder)) return false;
    } catch (const SetupError&) {
        return false;
    }
    madeLogFolder_ = logFolder;
    return platform_.AppendFileBytes(fileName, entry);
}

void TSetupMainForm::MsgBox(const std::string& message, const std::string& stepName) {
    if (const std::string step = BoxStep(stepName, "-MsgBox", Silent); !step.empty()) WriteLog(step, message, false);
    if (Silent) return;
    Os().MessageBox(message, SetupTitle(), BoxKind::Information);
}

void TSetupMainForm::ErrBox(const std::string& message, const std::string& stepName) {
    // Once the operator has closed the window, what the run reports is the cancel's consequence: it
    // goes to the log as information and no box appears after the window has gone.
    if (Tag == 1) {
        if (!stepName.empty()) WriteLog(stepName + "-ErrBox", "(취소됨) " + message, false);
        return;
    }
    if (const std::string step = BoxStep(stepName, "-ErrBox", Silent); !step.empty()) WriteLog(step, message, true);
    if (Silent) return;
    if (DeferErrorBoxes) {
        DeferredErrorBoxes.push_back(message);
        return;
    }
    Os().MessageBox(message, SetupTitle(), BoxKind::Error);
}

std::string TSetupMainForm::WithFailureReason(const std::string& message) {
    std::string reason;
    reason.swap(FailureReason);
    if (reason.empty() && !Downloads.DownloadFailedEntry.empty() && !Downloads.DownloadFailureReason.empty()) {
        reason = FormatText("%s: %s", {Downloads.DownloadFailedEntry, Downloads.DownloadFailureReason});
    }
    return WithLineUnder(message, reason);
}

void TSetupMainForm::ShowDeferredErrorBoxes(const std::string& closingLine) {
    std::vector<std::string> boxes;
    boxes.swap(DeferredErrorBoxes);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const bool last = i + 1 == boxes.size();
        Os().MessageBox(last ? WithLineUnder(boxes[i], closingLine) : boxes[i], SetupTitle(), BoxKind::Error);
    }
}

bool TSetupMainForm::AskBox(const std::string& message, const std::string& stepName) {
    const std::string step = BoxStep(stepName, "-AskBox", Silent);
    if (!step.empty()) WriteLog(step, message, false);
    // A question after the window has closed is answered No: the run is ending.
    if (Tag == 1) return false;
    if (Silent) {
        const std::optional<bool> answer = SilentAnswers.AnswerFor(message);
        if (!answer) {
            // A question nobody foresaw has no safe answer: stop rather than guess.
            WriteLog(step, "unattended run: no answer for this question; the run stops", true);
            Outcome = RunOutcome::Failed;
            throw SetupError("unattended run stopped at a question without an answer");
        }
        WriteLog(step, *answer ? "unattended answer: yes" : "unattended answer: no", false);
        return *answer;
    }
    return Os().MessageBox(message, SetupTitle(), BoxKind::Question);
}

}  // namespace talvona
