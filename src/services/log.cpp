// The setup log and the three message boxes: every report of every step passes through here.
#include "app/main_form.h"
#include "services/log_line.h"

namespace talvona {

std::string SetupTitle() { return "Talvona ZentraVelmora Setup"; }

void TSetupMainForm::WriteLog(const std::string& stepName, const std::string& message, bool error) {
    try {
        const std::string folder = SetupFolderEdit.Text;
        if (folder.empty()) return;
        const std::string logFolder = folder + "Log";
        if (!MakeFolder("", logFolder, "")) return;
        const std::string fileName = LogFileName(logFolder, Os().Now());
        // Appending keeps every earlier line safe should the setup die while writing this one.
        Os().AppendFileBytes(fileName, Os().ToAnsi(FormatLogEntry(error, Os().Now(), stepName, MaskSecrets(message, Config.Secrets()))));
    } catch (...) {
        // A line that cannot be written is lost; the caller goes on.
    }
}

void TSetupMainForm::MsgBox(const std::string& message, const std::string& stepName) {
    if (!stepName.empty()) WriteLog(stepName + "-MsgBox", message, false);
    Os().MessageBox(message, SetupTitle(), BoxKind::Information);
}

void TSetupMainForm::ErrBox(const std::string& message, const std::string& stepName) {
    // Once the operator has closed the window, what the run reports is the cancel's consequence: it
    // goes to the log as information and no box appears after the window has gone.
    if (Tag == 1) {
        if (!stepName.empty()) WriteLog(stepName + "-ErrBox", "(취소됨) " + message, false);
        return;
    }
    if (!stepName.empty()) WriteLog(stepName + "-ErrBox", message, true);
    Os().MessageBox(message, SetupTitle(), BoxKind::Error);
}

bool TSetupMainForm::AskBox(const std::string& message, const std::string& stepName) {
    if (!stepName.empty()) WriteLog(stepName + "-AskBox", message, false);
    // A question after the window has closed is answered No: the run is ending.
    if (Tag == 1) return false;
    return Os().MessageBox(message, SetupTitle(), BoxKind::Question);
}

}  // namespace talvona
