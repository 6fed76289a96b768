// The form's entries of the steps: each reads the controls it needs once and builds and runs the step's
// object with those values.
#include "app/main_form.h"
#include "install/database_file.h"
#include "install/firewall.h"
#include "install/fonts_extras_steps.h"
#include "install/install_config.h"
#include "install/prerequisite_installer.h"
#include "install/program_files.h"
#include "install/shortcuts.h"
#include "install/van_installer.h"
#include "uninstall/uninstaller.h"

namespace talvona {
namespace {

// Built anew for each prerequisite step instead of being kept, so a version or installed flag that
// the form updates between two steps reaches the next one.
PrerequisiteInstaller Prerequisites(TSetupMainForm& f) {
    return PrerequisiteInstaller(f, TSetupMainForm::Chosen(f.SQLEngineCheckBox), f.SQLEngineComboBox.Text(),
                                 f.WindowsEmbedded,
                                 {f.DotNet35Installed, f.DotNet45Installed, f.InstallerVersion, f.PowerShellVersion});
}

}  // namespace

bool TSetupMainForm::InstallDotNetFx(int kind) { return Prerequisites(*this).InstallDotNetFx(kind); }

bool TSetupMainForm::InstallInstaller() { return Prerequisites(*this).InstallInstaller(); }

bool TSetupMainForm::InstallPowerShell() { return Prerequisites(*this).InstallPowerShell(); }

bool TSetupMainForm::InstallDBFile() { return DatabaseFileInstall(*this, SetupFolderEdit.Text).Run(); }

// ProgramChoices takes POS first, then back office, then engine. All three are plain flags, so a
// swapped pair would compile and install the wrong program.
bool TSetupMainForm::InstallProgram() {
    const ProgramChoices choices{Chosen(ProgramPosCheckBox), Chosen(ProgramBackCheckBox), Chosen(SQLEngineCheckBox)};
    return ProgramInstaller(*this, SetupFolderEdit.Text, choices, MariaDBInstalled, CopiedRegistryFiles).Run();
}

// Builds the installer with the same folder, choices and state as InstallProgram but runs only its
// advance check. Keep the two argument lists alike, or the check would judge a different run from
// the one that follows.
bool TSetupMainForm::RoomForTheRun() {
    const ProgramChoices choices{Chosen(ProgramPosCheckBox), Chosen(ProgramBackCheckBox), Chosen(SQLEngineCheckBox)};
    return ProgramInstaller(*this, SetupFolderEdit.Text, choices, MariaDBInstalled, CopiedRegistryFiles)
        .RoomBeforeTheRun("SetupButtonClick");
}

// Here the caller decides: the file list and folder come from the arguments, the choices stay at
// their defaults, and the form's folder field is not read.
bool TSetupMainForm::CopyProgramFiles(const std::vector<PresetFileEntry>& files, const std::string& installFolder) {
    return ProgramInstaller(*this, installFolder, {}, MariaDBInstalled, CopiedRegistryFiles)
        .CopyProgramFiles(files, installFolder);
}

void TSetupMainForm::RegisterComLibrary(const std::string& file) {
    // Raises the platform's error, which ends the run through the driver's error box.
    Os().RegisterComLibrary(file);
}

// No control value is read here, as VanInstaller is given the form alone.
bool TSetupMainForm::InstallVanModule() { return VanInstaller(*this).Run(); }

// One flag stands for both programs: it is true as soon as either the back office or the POS box
// is checked.
bool TSetupMainForm::InstallFont() {
    return FontInstaller(*this, ProgramBackCheckBox.Checked() || ProgramPosCheckBox.Checked()).Run();
}

// Takes the same either-program flag as InstallFont, along with the CopiedRegistryFiles member
// that InstallProgram also hands to its installer.
bool TSetupMainForm::InstallEtc() {
    return ExtrasInstaller(*this, ProgramBackCheckBox.Checked() || ProgramPosCheckBox.Checked(), SetupFolderEdit.Text,
                           CopiedRegistryFiles)
        .Run();
}

// ConfigChoices starts with back office and then POS, the reverse of ProgramChoices, so the lists
// cannot be copied from one to the other. The dealer fields are passed as they stand, which means
// the placeholder text when a field was left blank.
bool TSetupMainForm::InstallConfig() {
    const ConfigChoices choices{ProgramBackCheckBox.Checked(), ProgramPosCheckBox.Checked(), SQLEngineCheckBox.Checked(),
                                ProxyNameEdit.Text, ProxyPhoneEdit.Text};
    return ConfigInstaller(*this, SetupFolderEdit.Text, choices).Run();
}

bool TSetupMainForm::MakeLinkFile(const std::string& target, const std::string& arguments, const std::string& name,
                                  const std::string& group, bool desktop, bool programGroup) {
    return ShortcutMaker(*this).MakeLinkFile(target, arguments, name, group, desktop, programGroup);
}

void TSetupMainForm::RemoveShortcuts(const std::string& targetPath, bool desktop, bool programGroup) {
    ShortcutMaker(*this).RemoveShortcuts(targetPath, desktop, programGroup);
}

// An empty folder means the one in the form's folder field. The flags go in as POS, back office,
// engine, the order ProgramChoices uses.
void TSetupMainForm::SetFirewall(const std::string& folder, bool add) {
    FirewallSetter(*this, ProgramPosCheckBox.Checked(), ProgramBackCheckBox.Checked(), SQLEngineCheckBox.Checked())
        .SetFirewall(folder.empty() ? SetupFolderEdit.Text : folder, add);
}

// Hands over both the UninstallFolder member and the folder field's text; vanOnly goes to Run, not
// to the constructor.
bool TSetupMainForm::Uninstall(bool vanOnly) {
    return Uninstaller(*this, UninstallFolder, SetupFolderEdit.Text).Run(vanOnly);
}

}  // namespace talvona
