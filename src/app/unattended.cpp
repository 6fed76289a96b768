// Unattended installs: the answer file's choices applied as the dealer's clicks would apply them, the
// install run without a window, and the exit code that tells a rollout tool how the run ended.
#include "app/install_run.h"
#include "app/main_form.h"
#include "product/van_tables.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kUnattendedStep = "Unattended";

}  // namespace

std::vector<std::string> TSetupMainForm::SetupArguments() { return ReadSetupSwitches(Os().Arguments()).arguments; }

std::string TSetupMainForm::UnattendedLogFolder() {
    // The answer file's folder from the first line on, so that the run keeps one log where the dealer
    // looks and leaves no folder at the default place; never a folder the installation would refuse.
    if (SilentAnswers.folder) {
        const std::optional<std::string> folder = CanonicalFolder(*SilentAnswers.folder);
        std::vector<std::string> systemFolders;
        for (SpecialFolder system : {SpecialFolder::Windows, SpecialFolder::SystemX86, SpecialFolder::ProgramFiles}) {
            const std::string path = IncludeBackslash(Os().GetSpecialFolder(system));
            systemFolders.push_back(CanonicalFolder(path).value_or(path));
        }
        if (folder && !ForbiddenInstallFolder(*folder, systemFolders)) return *folder;
    } else if (!SetupFolderEdit.Text.empty()) {
        return SetupFolderEdit.Text;
    }
    // Until the install folder is known, and for a refused one, the lines go to a folder of the run's own.
    return FallbackLogFolder();
}

std::string TSetupMainForm::FallbackLogFolder() {
    return IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::Temp)) + "TalvonaSetup\\";
}

bool TSetupMainForm::ReadUnattendedInputs() {
    const SetupSwitches switches = ReadSetupSwitches(Os().Arguments());
    // A misused switch still shows what was meant: an unattended run, which must not open a box.
    Silent = switches.silent || !switches.answerFile.empty() || !switches.error.empty();
    if (!Silent) return true;
    AnswerFilePath = switches.answerFile;
    std::string fault = switches.error;
    if (fault.empty() && !AnswerFilePath.empty()) {
        const std::optional<std::string> bytes = Os().ReadFileBytes(AnswerFilePath);
        if (!bytes) {
            fault = FormatText("%s: cannot be read (", {AnswerFilePath}) + Trim(Os().SystemMessage(Os().LastError())) + ")";
        } else {
            AnswerFileRead read = ReadAnswerFile(DecodeWindowsText(Os(), *bytes));
            if (read.answers) SilentAnswers = std::move(*read.answers);
            else fault = AnswerFilePath + " " + read.error;
        }
    }
    if (fault.empty()) return true;
    ErrBox("unattended run refused: " + fault, "FormCreate");
    Outcome = RunOutcome::BadAnswers;
    return false;
}

void TSetupMainForm::ApplyDealerAnswers() {
    if (SilentAnswers.dealerName) ProxyNameEdit.Text = *SilentAnswers.dealerName;
    if (SilentAnswers.dealerPhone) ProxyPhoneEdit.Text = *SilentAnswers.dealerPhone;
}

bool TSetupMainForm::ChooseBox(TCheckBox& box, std::optional<bool> wanted, const std::string& key) {
    if (!wanted || box.Checked() == *wanted) return true;
    // A disabled box ignores a click: the PC itself rules the choice out (an engine of another kind is
    // installed, say), and an unattended run must not install something other than what was asked.
    if (!box.Enabled) {
        ErrBox(FormatText("%s: %s=%s cannot be chosen on this PC (%s is disabled)",
                          {AnswerFilePath, key, *wanted ? "yes" : "no", box.Name}),
               kUnattendedStep);
        return false;
    }
    box.SetChecked(*wanted);
    return true;
}

bool TSetupMainForm::ApplyAnswers() {
    const Answers& a = SilentAnswers;
    if (!ChooseBox(ProgramBackCheckBox, a.backOffice, "BackOffice") || !ChooseBox(ProgramPosCheckBox, a.pos, "POS")) return false;
    if (a.van) {
        if (!ChooseBox(VanModuleCheckBox, *a.van >= 0, "VAN")) return false;
        // Picking an operator refills the reader list with its default, as the dealer's pick does.
        if (*a.van >= 0 && VanModuleComboBox.ItemIndex != *a.van) VanModuleComboBox.Pick(*a.van);
        if (*a.van >= 0 && a.reader) {
            const std::string& item = IcReaderChoices[static_cast<size_t>(*a.reader)];
            for (size_t i = 0; i < VanICComboBox.Items.size(); ++i) {
                if (VanICComboBox.Items[i] == item) VanICComboBox.Pick(static_cast<int>(i));
            }
        }
    }
    if (!ChooseBox(SQLEngineCheckBox, a.engine, "Engine")) return false;
    // With its backslash at once, so that the lines logged before the install button's checks already
    // go to the folder's own Log (the field's text followed directly by "Log").
    if (a.folder) SetupFolderEdit.Text = IncludeBackslash(*a.folder);
    WriteLog(kUnattendedStep, FormatText("%s: options applied", {AnswerFilePath}), false);
    // The window's install button starts enabled before any option has changed; the rules, run once
    // more, say whether these answers leave anything to install.
    CheckBoxClick(nullptr);
    if (!SetupButton.Enabled) {
        ErrBox(FormatText("%s [Setup]: nothing to install (BackOffice, POS, VAN or Engine)", {AnswerFilePath}), kUnattendedStep);
        Outcome = RunOutcome::BadAnswers;
        return false;
    }
    return true;
}

void TSetupMainForm::RunUnattended() {
    // A resumed run has already been pressed by FormShow with the restored choices.
    if (!Terminated && !Closed && Outcome == RunOutcome::None) {
        if (ApplyAnswers()) SetupButtonClick();
    }
    // A close request before the installation began is a cancel too.
    if (Outcome == RunOutcome::None) Outcome = Closed || Tag == 1 ? RunOutcome::Cancelled : RunOutcome::Failed;
    Close();
}

int TSetupMainForm::ExitCode() const {
    // A window the dealer closed without running anything ended as asked.
    if (!Silent && Outcome == RunOutcome::None) return 0;
    // The step that restarts Windows closes the window, which would otherwise read as a cancel.
    if (RestartRequested && Outcome != RunOutcome::Succeeded) return 3010;
    switch (Outcome) {
    case RunOutcome::Succeeded:
        return RestartRequested ? 3010 : 0;
    case RunOutcome::Cancelled:
        return 1602;
    case RunOutcome::BadAnswers:
        return 87;
    case RunOutcome::AlreadyRunning:
        return 1618;
    case RunOutcome::None:
    case RunOutcome::Failed:
        break;
    }
    return 1603;
}

std::vector<std::string> TSetupMainForm::SilentResumeArguments() const {
    if (!Silent || AnswerFilePath.empty()) return {};
    return {"/silent", "/answers", AnswerFilePath};
}

}  // namespace talvona
