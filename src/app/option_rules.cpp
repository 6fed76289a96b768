// The option panel's rules: which options enable and check which, recomputed on every change.
#include "app/main_form.h"
#include "product/van_tables.h"
#include "services/log.h"
#include "base/text.h"

namespace talvona {
namespace {

// Placeholder text stands in the edit fields as ordinary text and is told from real input only by
// comparison, so entering and leaving a field must use the same constant.
constexpr const char* kNamePlaceholder = "이름";
constexpr const char* kPhonePlaceholder = "전화";

// Chosen colour when checked, plain otherwise, whether or not the box is enabled.
TColor ProgramLabelColor(const TCheckBox& box) { return box.Checked() ? clInfoBk : clPlain; }
// Off colour while the box is disabled.
TColor OptionLabelColor(const TCheckBox& box) { return !box.Enabled ? clSilver : ProgramLabelColor(box); }

// Clears the field only while it holds exactly the placeholder; a name or number already typed
// keeps its text and colour when the field is entered again.
void EnterDealerField(TEdit& field, const char* placeholder) {
    if (field.Text != placeholder) return;
    field.Text.clear();
    field.Font.color = clBlack;
}

// A field left with nothing but spaces counts as blank and gets the placeholder back in silver.
// Other input stays as typed, without trimming.
void LeaveDealerField(TEdit& field, const char* placeholder) {
    if (field.Text == placeholder || Trim(field.Text).empty()) {
        field.Text = placeholder;
        field.Font.color = clSilver;
    }
}

}  // namespace

// Recomputes enabled states and colours from the controls on every call, whichever control sent
// it. The sender matters only for the steps that change a choice: the default operator, the reader
// list and the file box. The order counts, because later steps read what earlier ones set.
void TSetupMainForm::CheckBoxClick(TControl* sender) {
    VanModuleComboBox.Enabled = Chosen(VanModuleCheckBox);
    VanICComboBox.Enabled = VanICComboBox.Visible && VanModuleComboBox.Enabled;
    if (sender == &VanModuleCheckBox && Chosen(VanModuleCheckBox) && VanModuleComboBox.ItemIndex < 0 &&
        !VanModuleComboBox.Items.empty()) {
        VanModuleComboBox.ItemIndex = 0;
    }
    // Must follow the default operator above: FillReaderList reads that index, and with -1 it
    // would leave the reader list empty.
    if (VanICComboBox.Visible &&
        ((sender == &VanModuleCheckBox && VanModuleCheckBox.Checked()) || sender == &VanModuleComboBox)) {
        FillReaderList();
    }
    SQLEngineComboBox.Enabled = Chosen(SQLEngineCheckBox);
    // The file box follows the engine choice: with the engine box checked, item 1 checks it, while
    // item 0 or no selection (-1) unchecks it.
    if (sender == &SQLEngineCheckBox || sender == &SQLEngineComboBox) {
        // Changing the file box runs this handler again with that box as sender, which skips this step.
        SQLDBFileCheckBox.SetChecked(SQLEngineCheckBox.Checked() && SQLEngineComboBox.ItemIndex > 0);
    }
    // Evaluated after the file box may have changed, since that box alone is enough to open the
    // folder field.
    SetupFolderEdit.Enabled = Chosen(ProgramBackCheckBox) || Chosen(ProgramPosCheckBox) || Chosen(VanModuleCheckBox) ||
                              Chosen(SQLDBFileCheckBox);
    // Not the same condition as the folder field's: the engine alone allows a setup but needs no
    // folder, and the VAN module counts only once an operator is selected.
    SetupButton.Enabled = Chosen(ProgramBackCheckBox) || Chosen(ProgramPosCheckBox) ||
                          (Chosen(VanModuleCheckBox) && VanModuleComboBox.ItemIndex >= 0) ||
                          Chosen(SQLEngineCheckBox) || Chosen(SQLDBFileCheckBox);
    ProgramBackLabel.Font.color = ProgramLabelColor(ProgramBackCheckBox);
    ProgramPosLabel.Font.color = ProgramLabelColor(ProgramPosCheckBox);
    VanModuleLabel.Font.color = ProgramLabelColor(VanModuleCheckBox);
    DuvessaLabel.Font.color = OptionLabelColor(DuvessaCheckBox);
    VanVCatLabel.Font.color = OptionLabelColor(VanVCatCheckBox);
    VanVCat2Label.Font.color = OptionLabelColor(VanVCat2CheckBox);
    SQLEngineLabel.Font.color = OptionLabelColor(SQLEngineCheckBox);
    SQLDBFileLabel.Font.color = OptionLabelColor(SQLDBFileCheckBox);
}

// Lists the readers whose column is set in the operator's row of VanReaderOptions. An index
// outside 0 to kVanCount - 1 leaves the list empty. A position in this list is not a column
// number: if only columns 0 and 2 are set, column 2 is at position 1.
void TSetupMainForm::FillReaderList() {
    VanICComboBox.Clear();
    const int van = VanModuleComboBox.ItemIndex;
    if (van >= 0 && van < kVanCount) {
        for (size_t i = 0; i < IcReaderChoices.size(); ++i) {
            if (VanReaderOptions[static_cast<size_t>(van)][i]) VanICComboBox.Items.push_back(IcReaderChoices[i]);
        }
    }
    // Preselects the last reader offered, so three entries give index 2.
    if (!VanICComboBox.Items.empty()) VanICComboBox.ItemIndex = static_cast<int>(VanICComboBox.Items.size()) - 1;
}

// Makes a label act like its box. A disabled box ignores the click, and SetChecked runs the click
// rule, so the dependent controls follow.
void TSetupMainForm::CheckBoxLabelClick(TControl* sender) {
    const std::pair<TLabel*, TCheckBox*> pairs[] = {
        {&ProgramBackLabel, &ProgramBackCheckBox}, {&DuvessaLabel, &DuvessaCheckBox},
        {&ProgramPosLabel, &ProgramPosCheckBox},   {&VanModuleLabel, &VanModuleCheckBox},
        {&VanVCatLabel, &VanVCatCheckBox},         {&VanVCat2Label, &VanVCat2CheckBox},
        {&SQLEngineLabel, &SQLEngineCheckBox},     {&SQLDBFileLabel, &SQLDBFileCheckBox}};
    for (const auto& [label, box] : pairs) {
        if (label == sender && box->Enabled) box->SetChecked(!box->Checked());
    }
}

// No folder returned from the dialog leaves the current one in the field.
void TSetupMainForm::SetupFolderButtonClick() {
    if (std::optional<std::string> folder = Os().BrowseForFolder(SetupTitle())) SetupFolderEdit.Text = *folder;
}

void TSetupMainForm::ProxyNameEditEnter() { EnterDealerField(ProxyNameEdit, kNamePlaceholder); }
void TSetupMainForm::ProxyNameEditExit() { LeaveDealerField(ProxyNameEdit, kNamePlaceholder); }
void TSetupMainForm::ProxyPhoneEditEnter() { EnterDealerField(ProxyPhoneEdit, kPhonePlaceholder); }
void TSetupMainForm::ProxyPhoneEditExit() { LeaveDealerField(ProxyPhoneEdit, kPhonePlaceholder); }

// The section and key names in this text must stay the ones LoadDealerPresets reads, or a file
// written from these instructions would give no presets.
void TSetupMainForm::ProxyHelpButtonClick() {
    MsgBox("설치대리점의 이름과 전화번호를 입력하십시오.\r입력한 내용은 젠트라 벨모라 프로그램의 설정 파일에 "
           "저장됩니다.\r\r설치할 때마다 입력하지 않으려면 설치 프로그램과 같은 폴더에\r'TalvonaSetup.ini' 파일을 "
           "만들고 다음과 같이 적어 두십시오.\r\r[설치대리점]\r이름=대리점 이름\r전화=대리점 전화번호",
           "");
}

}  // namespace talvona
