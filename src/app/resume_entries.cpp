// The operator's choices saved before Windows restarts and restored when the setup starts again: the
// option panel read into the saved text, and the panel set from it.
#include "app/main_form.h"
#include "product/product.h"
#include "product/van_tables.h"
#include "inspect/resume_state.h"
#include "product/dealer_fields.h"
#include "base/text.h"

namespace talvona {
namespace {

const RegKey kRunOnceKey{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"};
constexpr const char* kStep = "SaveResumeState";

// A position within a list's items, or no selection.
int WithinList(const TComboBox& list, int position) {
    return position >= 0 && position < static_cast<int>(list.Items.size()) ? position : -1;
}

// Whether an operator row offers both the virtual terminal and the reader's authentication program.
bool OffersBothVCatItems(int row) {
    return row >= 0 && row < kVanCount && VanReaderOptions[static_cast<size_t>(row)][1] &&
           VanReaderOptions[static_cast<size_t>(row)][2];
}

}  // namespace

void TSetupMainForm::SaveResumeState() {
    // Without the key Windows would never start the setup again after the restart.
    if (const std::optional<std::string> copy = MakeResumeCopy(); copy && Os().CreateKey(kRunOnceKey)) {
        const std::string entry = ResumeEntryData(*copy, SilentResumeArguments());
        ResumeRegistered = Os().WriteValue(kRunOnceKey, kResumeEntryName, RegValue::String(entry));
        WriteLog(kStep,
                 ResumeRegistered ? FormatText("재시작 후 설치를 이어서 진행하도록 RunOnce에 등록했습니다: %s", {entry})
                                  : "재시작 후 자동 실행을 RunOnce에 등록하지 못했습니다.\r" + Os().SystemMessage(Os().LastError()),
                 !ResumeRegistered);
    }
    if (!Os().CreateKey(kProductRegistryKey)) return;
    SavedOptions o;
    o.back = Chosen(ProgramBackCheckBox);
    o.pos = Chosen(ProgramPosCheckBox);
    o.van = Chosen(VanModuleCheckBox);
    o.vanIndex = VanModuleComboBox.ItemIndex;
    o.vanVCat = VanModuleComboBox.Enabled && VanVCatCheckBox.Checked();
    o.engine = Chosen(SQLEngineCheckBox);
    o.engineIndex = SQLEngineComboBox.ItemIndex;
    o.dbFile = Chosen(SQLDBFileCheckBox);
    o.readerIndex = VanICComboBox.ItemIndex;
    o.vanVCat2 = VanICComboBox.Enabled && VanVCat2CheckBox.Checked();
    o.duvessa = Chosen(DuvessaCheckBox);
    Os().WriteValue(kProductRegistryKey, "SetupOption", RegValue::String(SetupOptionText(o)));
    WriteLog(kStep, FormatText("설치 선택을 저장했습니다: SetupOption=\"%s\"", {SetupOptionText(o)}), false);
    Os().WriteValue(kProductRegistryKey, "SetupFolder", RegValue::String(SetupFolderEdit.Text));
    // The dealer's details go into Config.ini at the end of the resumed run.
    for (const auto& [value, text] : {std::pair{"SetupDealerName", DealerName(ProxyNameEdit.Text)},
                                      std::pair{"SetupDealerPhone", DealerPhone(ProxyPhoneEdit.Text)}}) {
        if (!text.empty()) Os().WriteValue(kProductRegistryKey, value, RegValue::String(text));
    }
}

bool TSetupMainForm::LoadResumeState() {
    // Read only: a start that finds nothing saved leaves no product key behind.
    if (!Os().KeyExists(kProductRegistryKey)) return false;
    auto text = [this](const std::string& name) {
        const std::optional<RegValue> value = Os().ReadValue(kProductRegistryKey, name);
        return value && value->type == RegType::String ? value->text : "";
    };
    const std::string option = text("SetupOption");
    const std::optional<SavedOptions> saved = ParseSetupOption(option);
    if (saved) ApplySavedOptions(*saved);
    const std::string folder = text("SetupFolder");
    if (!folder.empty()) SetupFolderEdit.Text = folder;
    for (const auto& [value, edit] : {std::pair{"SetupDealerName", &ProxyNameEdit}, std::pair{"SetupDealerPhone", &ProxyPhoneEdit}}) {
        if (const std::string saved = text(value); !saved.empty()) {
            edit->Text = saved;
            edit->Font.color = clBlack;
        }
        Os().DeleteValue(kProductRegistryKey, value);
    }
    if (!option.empty() || !folder.empty()) {
        WriteLog("LoadResumeState", FormatText("저장된 설치 선택을 복원했습니다: SetupOption=\"%s\", SetupFolder=\"%s\"", {option, folder}),
                 false);
    }
    // The saved state is consumed by the first start that reads it.
    Os().DeleteValue(kProductRegistryKey, "SetupOption");
    Os().DeleteValue(kProductRegistryKey, "SetupFolder");
    return saved.has_value();
}

void TSetupMainForm::ApplySavedOptions(const SavedOptions& o) {
    // Each box change runs its click rule first; the settings after it override what that rule did.
    ProgramBackCheckBox.SetChecked(o.back);
    ProgramBackCheckBox.Enabled = ProgramBackCheckBox.Checked();
    DuvessaCheckBox.Enabled = ProgramBackCheckBox.Checked();
    ProgramPosCheckBox.SetChecked(o.pos);
    ProgramPosCheckBox.Enabled = ProgramPosCheckBox.Checked();
    VanModuleCheckBox.SetChecked(o.van);
    VanModuleCheckBox.Enabled = VanModuleCheckBox.Checked();
    VanModuleComboBox.Enabled = VanModuleCheckBox.Checked();
    VanICComboBox.Enabled = VanModuleCheckBox.Checked();
    VanModuleComboBox.ItemIndex = WithinList(VanModuleComboBox, o.vanIndex);
    // Checking the VAN box filled the reader list for the first operator: the saved reader position
    // belongs to the restored operator's list.
    if (VanModuleCheckBox.Checked()) FillReaderList();
    VanVCatCheckBox.SetChecked(o.vanVCat);
    VanVCatCheckBox.Enabled = VanModuleCheckBox.Checked() && OffersBothVCatItems(VanModuleComboBox.ItemIndex);
    VanICComboBox.ItemIndex = WithinList(VanICComboBox, o.readerIndex);
    VanVCat2CheckBox.SetChecked(o.vanVCat2);
    VanVCat2CheckBox.Enabled = VanModuleCheckBox.Checked() && OffersBothVCatItems(VanICComboBox.ItemIndex);
    SQLEngineCheckBox.SetChecked(o.engine);
    SQLEngineComboBox.ItemIndex = WithinList(SQLEngineComboBox, o.engineIndex);
    SQLDBFileCheckBox.SetChecked(o.dbFile);
    DuvessaCheckBox.SetChecked(o.duvessa);
}

void TSetupMainForm::RestartWindows() {
    MsgBox("지금 'Microsoft Windows'를 재시작 해야합니다.\r열려있는 모든 프로그램을 닫고 '확인'을 눌러 주십시오.", "");
    // An unattended run ends with 3010 so that the rollout tool knows Windows is restarting.
    RestartRequested = true;
    // A refused privilege or request is not reported: the caller closes the window anyway.
    Os().RequestRestart();
}

void TSetupMainForm::SetCompatibilityLayer() { WriteCompatibilityLayer(Os(), WindowsMajorVersion, SevenZipSetupFile); }

std::optional<std::string> TSetupMainForm::MakeResumeCopy() {
    const ResumeCopy copy = PlaceResumeCopy(Os(), WindowsFolder, SevenZipSetupFile);
    if (!copy.failure.empty()) WriteLog(kStep, copy.failure, true);
    return copy.path;
}

void TSetupMainForm::RemoveResumeCopy() { DeleteResumeCopy(Os(), WindowsFolder); }

}  // namespace talvona
