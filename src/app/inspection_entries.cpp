// The form's entries of the start-up inspections: each runs the inspection and stores what it found in
// the form's fields.
#include "app/main_form.h"
#include "inspect/database_detection.h"
#include "inspect/installed_software.h"
#include "inspect/previous_install.h"
#include "inspect/self_update.h"
#include "inspect/source_folder.h"
#include "inspect/windows_version.h"

namespace talvona {

// SystemFolder must be filled before this call, as FormCreate does, because the reading takes it.
void TSetupMainForm::GetWindowsVersion(int32_t& major, int32_t& minor, bool& embedded, bool& is64bit, bool& server,
                                       int32_t& servicePack) {
    const WindowsVersionFacts facts = ReadWindowsVersion(Os(), SystemFolder);
    major = facts.major;
    minor = facts.minor;
    embedded = facts.embedded;
    is64bit = facts.is64bit;
    server = facts.server;
    servicePack = facts.servicePack;
    // When no version is reported the field keeps its value; FormShow compares WinCompMajorVersion
    // with WindowsMajorVersion to warn on Windows 10.
    if (facts.reportedMajor) WinCompMajorVersion = *facts.reportedMajor;
    if (facts.reportedMinor) WinCompMinorVersion = *facts.reportedMinor;
}

std::string TSetupMainForm::GetFileVersionText(const std::string& fileName) { return FileVersionText(Os(), fileName); }

std::string TSetupMainForm::GetFullFileVersion(const std::string& fileName) { return FullFileVersion(Os(), fileName); }

void TSetupMainForm::LoadPreviousInstall() {
    const PreviousInstall found = FindPreviousInstall(Os(), SystemFolder, SetupFolderEdit.Text);
    // The box's text goes into the search and is replaced by the folder that comes out of it.
    SetupFolderEdit.Text = found.folder;
    // A program already there is unticked; if that changes the box, its OnClick runs too.
    if (found.backThere) ProgramBackCheckBox.SetChecked(false);
    if (found.posThere) ProgramPosCheckBox.SetChecked(false);
    // Only a folder that holds a program of ours is an earlier installation worth asking about.
    if (found.backThere || found.posThere) ProgramInstalledFolder = found.folder;
    // 0 is a valid list position, so only a negative value means that no module was found.
    if (found.van >= 0) {
        // Selected before the box is unticked, so a click handler sees the new selection; the
        // assignment itself runs no OnChange.
        VanModuleComboBox.ItemIndex = found.van;
        VanModuleCheckBox.SetChecked(false);
    }
}

int32_t TSetupMainForm::GetServiceState(const std::string& serviceName) {
    return DatabaseDetection(*this).ServiceState(serviceName);
}

bool TSetupMainForm::CheckMSSQLRunning() { return DatabaseDetection(*this).DefaultInstanceRunning(); }

int32_t TSetupMainForm::GetSqlServiceState() { return DatabaseDetection(*this).SqlServiceState(); }

// When nothing is found, version keeps what the caller passed in, so the result must be tested
// first.
bool TSetupMainForm::GetSqlServerVersion(bool full, TVersion& version) {
    const std::optional<TVersion> found = DatabaseDetection(*this).SqlServerVersion(full);
    if (found) version = *found;
    return found.has_value();
}

int32_t TSetupMainForm::GetMariaDBServiceState() { return DatabaseDetection(*this).EngineServiceState(); }

void TSetupMainForm::GetInstalledPrograms(bool full) {
    // Must come before the box is changed below, since the reading takes its current tick as
    // input.
    ReadInventoryFields(full);
    // The tick and the enabled state follow different values: 1 gives a ticked, locked box, -1 an
    // unticked box the operator can tick, and anything else, such as 0, an unticked, locked one.
    SQLEngineCheckBox.SetChecked(MariaDBInstalled == 1);
    SQLEngineCheckBox.Enabled = MariaDBInstalled == -1;
    SQLEngineComboBox.Enabled = false;
    SQLDBFileCheckBox.Enabled = false;
    if (!SQLEngineCheckBox.Enabled) SQLEngineLabel.Font.color = clSilver;
    SQLDBFileLabel.Font.color = clSilver;
    SQLEngineComboBox.Visible = false;
    SQLDBFileCheckBox.Visible = false;
    SQLDBFileLabel.Visible = false;

    if (!full) return;
    InventoryReader(*this).LogFound({DotNet20Installed, DotNet35Installed, DotNet45Installed, JREVersion,
                                     InstallerVersion, PowerShellVersion, IEVersion, SQLVersion, DBFileInstalled,
                                     MariaDBInstalled});
}

void TSetupMainForm::ShowOptionsOfThePc() {
    // Nothing the dealer chose is pending any more: the rows start from the start's state and show what
    // the PC has, as the next start would.
    ProgramBackCheckBox.SetChecked(false);
    ProgramPosCheckBox.SetChecked(false);
    VanModuleCheckBox.SetChecked(false);
    VanModuleComboBox.ItemIndex = -1;
    LoadPreviousInstall();
    GetInstalledPrograms(false);
}

// Fills fields and touches no control, which lets a resumed run refresh its inventory without
// GetInstalledPrograms resetting the engine row.
void TSetupMainForm::ReadInventoryFields(bool full) {
    const InstalledSoftware found = InventoryReader(*this).Read(full, SQLEngineCheckBox.Checked());
    DotNet20Installed = found.dotNet20;
    DotNet35Installed = found.dotNet35;
    DotNet45Installed = found.dotNet45;
    JREVersion = found.jre;
    InstallerVersion = found.installer;
    PowerShellVersion = found.powerShell;
    IEVersion = found.ie;
    SQLVersion = found.sql;
    // Only ever raised here: a later reading that does not reach the database leaves an earlier
    // true standing.
    if (found.databaseReached) DBFileInstalled = true;
    MariaDBInstalled = found.engineService;
}

void TSetupMainForm::GetSourceFolder() {
    const WorkingFolder chosen = WorkingFolderChooser(*this).Choose();
    SourceFolder = chosen.folder;
    // FormDestroy deletes SourceFolder only when this flag is set, so it must be raised for the
    // run's own folder alone.
    if (chosen.own) SourceFolderIsWorkingFolder = true;
}

bool TSetupMainForm::TrustedWorkingFolder(const std::string& folder) {
    return WorkingFolderChooser(*this).Trusted(folder);
}

// Runs last in RunStartupInspections, so a close asked for meanwhile is held back until this has
// returned.
void TSetupMainForm::SelfUpdate() {
    // The program ends once this handler and FormShow have returned.
    if (SelfUpdateCheck(*this, Caption, VersionLabel.Caption).NewerSetupAnnounced()) Terminated = true;
    // The download left the window without its close box and close button; the idle window has both.
    CloseButton.Enabled = true;
    SystemMenu = true;
}

}  // namespace talvona
