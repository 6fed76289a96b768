// What happens when the main window is first shown: captions, lists, presets and the start-up inspections.
#include "app/form_show.h"
#include "app/main_form.h"
#include "product/product.h"
#include "product/van_tables.h"
#include "services/log.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kOrderOnlyEngine = "주문 전용 POS (DB 설치 불필요)";

// SQL Server 2014 needs Vista SP2, 7 SP1, 8 or later.
bool Supports2014(int32_t major, int32_t minor, int32_t servicePack) {
    return (major == 6 && minor == 0 && servicePack >= 2) || (major == 6 && minor == 1 && servicePack >= 1) ||
           (major == 6 && minor >= 2) || major >= 10;
}

}  // namespace

std::vector<std::string> EngineListItems(int32_t major, int32_t minor, int32_t servicePack) {
    std::vector<std::string> items = {kOrderOnlyEngine};
    if (Supports2014(major, minor, servicePack)) items.push_back(kSql2014Edition);
    if (major < 10) items.push_back(kSql2008R2Edition);
    return items;
}

void TSetupMainForm::FormShow() {
    if (UninstallMode) return;
    // A PC set up by a setup program dedicated to one VAN operator must keep using that program.
    const RegKey audio{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Audio"};
    const std::optional<RegValue> marker = Os().ReadValue(audio, "ORV");
    const int64_t orv = marker && marker->type == RegType::Dword ? static_cast<int32_t>(marker->number) : -1;
    if (orv >= 0) {
        const std::string van = orv < kVanCount ? VanDisplayNames[static_cast<size_t>(orv)] : "VAN " + std::to_string(orv);
        ErrBox(FormatText("%s 전용 프로그램이 설치된 POS입니다.\r해당 VAN 전용 설치 프로그램을 실행하여 주십시오.", {van}),
               "FormShow");
        Close();
        Terminated = true;
        return;
    }

    ProgressPanel.Top = (ClientHeight - ProgressPanel.Height) / 2 + 16;
    Caption = SetupTitle();
    TitleSubLabel.Caption = SetupTitle();
    TitleLabel.Caption = "Talvona";
    ProgramBackLabel.Caption = "젠트라 벨모라 관리 프로그램";
    ProgramPosLabel.Caption = "젠트라 벨모라 POS 프로그램";
    DuvessaCheckBox.Visible = false;
    DuvessaLabel.Visible = false;
    VanModuleLabel.Caption = "VAN 모듈";
    VanModuleComboBox.Items.assign(VanDisplayNames.begin(), VanDisplayNames.end());
    VanICComboBox.Visible = true;
    SQLEngineLabel.Caption = "DB 엔진";
    SQLEngineComboBox.Items = EngineListItems(WindowsMajorVersion, WindowsMinorVersion, WindowsServicePack);
    SQLEngineComboBox.ItemIndex = 0;
    SQLDBFileLabel.Caption = FormatText("%s 데이터베이스 파일", {kProductName});
    SetupFolderLabel.Caption = "설치 폴더";
    ProxyLabel.Caption = "설치대리점";
    ProgressTitleLabel.Caption = "설치 중입니다...";
    SetupButton.Caption = "설치";
    CloseButton.Caption = "닫기";
    if (LayoutMode) {
        MakeOfflineBundle();
        return;
    }

    LoadDealerPresets();
    if (Silent) ApplyDealerAnswers();
    if (ProxyNameEdit.Text.empty()) ProxyNameEdit.Text = "이름";
    if (ProxyPhoneEdit.Text.empty()) ProxyPhoneEdit.Text = "전화";
    ProxyNameEdit.Font.color = ProxyNameEdit.Text == "이름" ? clSilver : clBlack;
    ProxyPhoneEdit.Font.color = ProxyPhoneEdit.Text == "전화" ? clSilver : clBlack;

    const std::vector<std::string> args = SetupArguments();
    std::string packageFolder = args.empty() ? "" : args[0];
    if (!packageFolder.empty() && !Os().DirectoryExists(packageFolder)) packageFolder.clear();
    packageFolder = IncludeBackslash(packageFolder);
    SevenZipSetupFile = packageFolder.empty() ? "" : packageFolder + FormatText("%sSetup.exe", {kProductFolderName});
    if (WindowsMajorVersion == 6) SetCompatibilityLayer();

    if (WindowsMajorVersion >= 10 && WinCompMajorVersion < WindowsMajorVersion) {
        ErrBox("Windows 10 보안폴더(루트, 시스템 폴더 등)에서 실행 중입니다.\r보안폴더에서는 Microsoft SQL Server를 "
               "설치할 수 없으므로, 보안등급이 낮은 다른 폴더로 설치파일을 이동한 후 실행하십시오.",
               "FormShow");
    }
    LoadPreviousInstall();
    NoticeCutRun();
    GetSourceFolder();
    if (LoadResumeState()) {
        // The resumed run decides what to install from what the PC has now, as the first run did; the
        // engine row keeps the restored choice.
        ReadInventoryFields(false);
        if (RevealWindow) RevealWindow();
        SetupButtonClick();
        if (!ResumeRegistered) RemoveResumeCopy();
        return;
    }
    RunStartupInspections();
}

void TSetupMainForm::RunStartupInspections() {
    // The waits below keep the window alive: a click on the install button must not start a run on a
    // half-filled inventory, and a close must not take the form away under them.
    struct InspectionState {
        TSetupMainForm& form;
        std::function<void()> setupClick;
        explicit InspectionState(TSetupMainForm& f) : form(f), setupClick(f.SetupButton.OnClick) {
            form.InspectionsRunning = true;
            form.SetupButton.OnClick = [] {};
        }
        ~InspectionState() {
            form.SetupButton.OnClick = setupClick;
            form.InspectionsRunning = false;
            if (form.CloseDeferred) {
                form.CloseDeferred = false;
                form.Close();
            }
        }
    } state(*this);
    GetInstalledPrograms(true);
    SQLDBFileCheckBox.SetChecked(false);
    SelfUpdate();
}

}  // namespace talvona
