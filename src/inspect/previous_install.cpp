// The earlier installation: its folder, which programs are there, and which VAN operator it used.
#include "app/main_form.h"
#include "inspect/previous_install.h"
#include "app/van_tables.h"
#include "install/van.h"
#include "services/ini_file.h"
#include "services/text.h"

namespace talvona {

const RegKey kProductKey{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"};

// The operator of the first section line of the installed-VAN record that names one exactly, or -1.
int FirstRecordedVan(const std::string& recordText) {
    for (const std::string& line : SplitLines(recordText)) {
        if (line.empty() || line[0] != '[') continue;
        std::string name;
        for (char c : line.substr(1)) {
            if (c != ']') name += c;
        }
        if (name.empty()) continue;
        for (int i = 0; i < kVanCount; ++i) {
            if (name == VanShortNames[static_cast<size_t>(i)]) return i;
        }
    }
    return -1;
}

void TSetupMainForm::LoadPreviousInstall() {
    if (Os().KeyExists(kProductKey)) {
        const std::optional<RegValue> path = Os().ReadValue(kProductKey, "ZentraVelmoraPath");
        SetupFolderEdit.Text = path ? path->text : "";
    }
    if (SetupFolderEdit.Text.empty()) {
        SetupFolderEdit.Text = Os().GetDriveType("D:\\") == DriveType::Fixed
                                   ? "D:\\"
                                   : IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::ProgramFiles));
        if (!SetupFolderEdit.Text.empty()) SetupFolderEdit.Text += "Talvona\\ZentraVelmora\\";
    }
    SetupFolderEdit.Text = IncludeBackslash(SetupFolderEdit.Text);
    const bool backThere = Os().FileExists(SetupFolderEdit.Text + "Velmora.exe");
    const bool posThere = Os().FileExists(SetupFolderEdit.Text + "VelmoraPOS.exe");
    if (backThere) ProgramBackCheckBox.SetChecked(false);
    if (posThere) ProgramPosCheckBox.SetChecked(false);
    // Only a folder that holds a program of ours is an earlier installation worth asking about.
    if (backThere || posThere) ProgramInstalledFolder = SetupFolderEdit.Text;

    const std::string record = SystemFolder + kVanRecordName;
    if (!Os().FileExists(record)) return;
    const std::optional<std::string> bytes = Os().ReadFileBytes(record);
    const int van = bytes ? FirstRecordedVan(DecodeWindowsText(Os(), *bytes)) : -1;
    if (van >= 0) {
        VanModuleComboBox.ItemIndex = van;
        VanModuleCheckBox.SetChecked(false);
    }
}

}  // namespace talvona
