// The main form's controls, laid out and styled as the window shows them.
#include "app/main_form.h"

namespace talvona {
namespace {

// A null parent puts the control on the form itself. With a parent, left and top count from that
// parent's corner, so the first option row, at 17 in MainPanel, shows at 110 + 17 = 127 on the
// form.
void Place(TControl& c, TControl* parent, int left, int top, int width, int height) {
    c.Parent = parent;
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
}

// Sets the colour alone and leaves the font's name and size as they are. A later call overrides an
// earlier one, which BuildControls uses to turn some labels silver.
void StyleOptionLabel(TLabel& label, TColor color = clPlain) {
    label.Font.color = color;
    label.Transparent = true;
}

}  // namespace

// Members initialise in the order the class declares them, and platform_ comes last. Config
// therefore loads through the parameter, and Downloads gets callbacks that look up Os() when
// called. That way a download during the installation steps goes through RecordingOs, but no
// callback may run before platform_ is set.
TSetupMainForm::TSetupMainForm(Platform& platform)
    : Config(Settings::Load(platform, Settings::DefaultFile(platform))),
      Downloads(DownloadServices{[this]() -> Platform& { return Os(); },
                                 [this](const std::string& stepName, const std::string& message, bool error) {
                                     WriteLog(stepName, message, error);
                                 },
                                 [this](const std::string& stepName, const std::string& text) { ShowProgress(stepName, text); },
                                 [this](const std::string& stepName, const std::string& folder, const std::string& caption) {
                                     return MakeFolder(stepName, folder, caption);
                                 },
                                 [this](const std::string& path, int64_t requiredBytes) {
                                     return CheckFreeSpace(path, requiredBytes);
                                 }},
                DownloadWindow{CloseButton, SystemMenu, ProgressBar, ProgressLabel, Tag, SQLDBFileLabel}, Config,
                SourceFolder),
      platform_(platform) {
    BuildControls();
    // Handlers are attached after the layout, so ticking a box in BuildControls cannot run
    // CheckBoxClick on a half-built form.
    WireEvents();
    // The conditions and actions in the list capture this form and are evaluated when the run
    // reaches them, so they see the choices made by then.
    Steps = InstallSteps();
    for (const std::string& secret : Config.Secrets()) platform_.RegisterSecret(secret);
}

// The members are still alive while this body runs, so FormDestroy can use the settings, the
// controls and the platform.
TSetupMainForm::~TSetupMainForm() {
    try {
        FormDestroy();
    } catch (...) {
        // Nothing may leave a destructor; the working folder then stays in the temporary folder.
    }
}

// Lays out a fixed window of 614 by 441: the banner down to 110, MainPanel from there to 389, and
// the two buttons from 400 to 428. Positions are plain numbers, so moving one control means
// checking its neighbours by hand.
void TSetupMainForm::BuildControls() {
    Place(TitleImage, nullptr, 0, 0, 614, 110);
    // The version ends 9 pixels before the banner's right edge and grows to the left, so that a long
    // version is shown whole whatever the font; white on the banner's blue, which it stands on.
    Place(VersionLabel, nullptr, 485, 87, 120, 13);
    VersionLabel.Alignment = TAlignment::RightJustify;
    VersionLabel.Font = {"돋움", 13, false, 0xFFFFFF};
    // The blue shows that colours here are written red, green, blue: 10, 116, 222. In the Windows
    // COLORREF order the same digits would give an orange.
    VersionLabel.Color = 0x0A74DE;
    Place(TitleLabel, nullptr, 20, 37, 120, 33);
    TitleLabel.Font = {"Arial", 33, true, clBlack};
    TitleLabel.Color = 0x3C98F1;
    Place(TitleSubLabel, nullptr, 21, 74, 300, 24);
    TitleSubLabel.Font = {"Arial", 24, true, 0x383E44};
    TitleSubLabel.Transparent = true;
    Place(SetupButton, nullptr, 406, 400, 90, 28);
    Place(CloseButton, nullptr, 506, 400, 90, 28);
    Place(MainPanel, nullptr, 0, 110, 614, 279);

    // Holds references, so the loop below places the form's own controls and not copies.
    struct OptionRow {
        TCheckBox& box;
        TLabel& label;
        int boxLeft, labelLeft, top;
    };
    const OptionRow rows[] = {
        {ProgramBackCheckBox, ProgramBackLabel, 25, 50, 17},   {DuvessaCheckBox, DuvessaLabel, 511, 530, 17},
        {ProgramPosCheckBox, ProgramPosLabel, 25, 50, 47},     {VanModuleCheckBox, VanModuleLabel, 25, 50, 77},
        {VanVCatCheckBox, VanVCatLabel, 301, 320, 77},         {VanVCat2CheckBox, VanVCat2Label, 537, 556, 77},
        {SQLEngineCheckBox, SQLEngineLabel, 25, 50, 137},      {SQLDBFileCheckBox, SQLDBFileLabel, 25, 50, 167},
    };
    for (const OptionRow& row : rows) {
        Place(row.box, &MainPanel, row.boxLeft, row.top, 17, 17);
        // The label is 13 high beside a box of 17, so 2 pixels down centres it: (17 - 13) / 2.
        Place(row.label, &MainPanel, row.labelLeft, row.top + 2, 70, 13);
        StyleOptionLabel(row.label);
    }
    // Ticked but disabled, so Chosen() gives false for this box as long as nothing enables it.
    DuvessaCheckBox.SetChecked(true);
    DuvessaCheckBox.Enabled = false;
    DuvessaCheckBox.Visible = false;
    DuvessaLabel.Caption = "Duvessa";
    // Must follow the loop over the rows, which has just given this label the plain colour.
    StyleOptionLabel(DuvessaLabel, clSilver);
    // A disabled box never counts as chosen, whatever its tick, so these two have no say until
    // they are enabled.
    for (TCheckBox* box : {&VanVCatCheckBox, &VanVCat2CheckBox}) {
        box->Enabled = false;
        box->Visible = false;
    }
    for (TLabel* label : {&VanVCatLabel, &VanVCat2Label}) {
        label->Caption = "VCat";
        StyleOptionLabel(*label, clSilver);
    }

    // A list is 21 high and starts 2 pixels above its row's box of 17, which puts both on one
    // centre line. The right edges also agree: 365 + 230 and 129 + 466 are both 595.
    Place(VanModuleComboBox, &MainPanel, 129, 75, 230, 21);
    VanModuleComboBox.DropDownCount = 13;
    Place(VanICComboBox, &MainPanel, 365, 75, 230, 21);
    VanICComboBox.DropDownCount = 13;
    VanICComboBox.Enabled = false;
    Place(SQLEngineComboBox, &MainPanel, 129, 135, 466, 21);
    SQLEngineComboBox.DropDownCount = 11;
    for (TComboBox* list : {&VanModuleComboBox, &VanICComboBox, &SQLEngineComboBox}) {
        list->Font = {"돋움", 13, true, clBlack};
        list->Color = 0xFFFFFF;
    }
    Place(ProgramBevel, &MainPanel, 20, 115, 585, 2);
    Place(SQLBevel, &MainPanel, 20, 200, 585, 2);

    Place(SetupFolderLabel, &MainPanel, 50, 223, 70, 13);
    SetupFolderLabel.Font = {"돋움", 13, false, clPlain};
    SetupFolderLabel.Transparent = true;
    Place(SetupFolderEdit, &MainPanel, 129, 220, 442, 21);
    // Starts 2 pixels after the edit, which ends at 129 + 442 = 571, and ends at 595 like the
    // lists above.
    Place(SetupFolderButton, &MainPanel, 573, 220, 22, 22);
    SetupFolderButton.Caption = "…";
    Place(ProxyLabel, &MainPanel, 50, 253, 70, 13);
    ProxyLabel.Font = {"돋움", 13, false, clPlain};
    ProxyLabel.Transparent = true;
    Place(ProxyNameEdit, &MainPanel, 129, 250, 218, 21);
    ProxyNameEdit.Font.color = clSilver;
    Place(ProxyPhoneEdit, &MainPanel, 353, 250, 218, 21);
    ProxyPhoneEdit.Font.color = clSilver;
    Place(ProxyHelpButton, &MainPanel, 573, 250, 22, 22);
    ProxyHelpButton.Caption = "?";
    for (TEdit* edit : {&SetupFolderEdit, &ProxyNameEdit, &ProxyPhoneEdit}) edit->Color = 0xFFFFFF;

    // Belongs to the form and not to MainPanel, so 212 is a form position and the panel lies over
    // the middle of MainPanel. It stays hidden until a handler shows it.
    Place(ProgressPanel, nullptr, 102, 212, 420, 115);
    ProgressPanel.Visible = false;
    Place(ProgressShape, &ProgressPanel, 0, 0, 420, 115);
    // The two labels on this shape repeat the same grey as their background, so change all three
    // together or the labels show as boxes.
    ProgressShape.BrushColor = 0x6E6E6E;
    ProgressShape.PenColor = 0x575757;
    ProgressShape.PenWidth = 2;
    Place(ProgressTitleLabel, &ProgressPanel, 25, 22, 370, 13);
    ProgressTitleLabel.Font = {"돋움", 13, true, 0xFFFF80};
    ProgressTitleLabel.Color = 0x6E6E6E;
    Place(ProgressLabel, &ProgressPanel, 25, 58, 370, 11);
    ProgressLabel.Font = {"돋움", 11, true, clPlain};
    ProgressLabel.Color = 0x6E6E6E;
    Place(ProgressBar, &ProgressPanel, 25, 76, 370, 18);
    // Hidden separately from its panel, so showing the panel alone shows the texts without a bar.
    ProgressBar.Visible = false;

    int order = 0;
    // Tab order counts within one parent, and these are MainPanel's children, numbered from 0 in
    // list order. The list type is spelled out because pointers to different control types have no
    // common type to deduce.
    for (TControl* c : std::initializer_list<TControl*>{
             &ProgramBackCheckBox, &ProgramPosCheckBox, &VanModuleCheckBox, &VanModuleComboBox, &VanVCatCheckBox,
             &VanICComboBox, &VanVCat2CheckBox, &SQLEngineCheckBox, &SQLEngineComboBox, &SQLDBFileCheckBox,
             &SetupFolderEdit, &ProxyNameEdit, &ProxyPhoneEdit, &DuvessaCheckBox}) {
        c->TabOrder = order++;
    }
    // A new count from 0 for the controls that sit directly on the form.
    MainPanel.TabOrder = 0;
    SetupButton.TabOrder = 1;
    CloseButton.TabOrder = 2;
    ProgressPanel.TabOrder = 3;
}

// The pointers refer to members of this object, so they are valid as long as it lives and must not
// be deleted. A control left out of this list cannot be found by FindControl.
std::vector<TControl*> MainFormControls::Controls() {
    return {&TitleImage,       &VersionLabel,      &TitleLabel,         &TitleSubLabel,      &SetupButton,
            &CloseButton,      &MainPanel,         &ProgramBackCheckBox, &ProgramBackLabel,  &DuvessaCheckBox,
            &DuvessaLabel,     &ProgramPosCheckBox, &ProgramPosLabel,   &VanModuleCheckBox,  &VanModuleLabel,
            &VanModuleComboBox, &VanVCatCheckBox,  &VanVCatLabel,       &VanICComboBox,      &VanVCat2CheckBox,
            &VanVCat2Label,    &ProgramBevel,      &SQLEngineCheckBox,  &SQLEngineLabel,     &SQLEngineComboBox,
            &SQLDBFileCheckBox, &SQLDBFileLabel,   &SQLBevel,           &SetupFolderLabel,   &SetupFolderEdit,
            &SetupFolderButton, &ProxyLabel,       &ProxyNameEdit,      &ProxyPhoneEdit,     &ProxyHelpButton,
            &ProgressPanel,    &ProgressShape,     &ProgressTitleLabel, &ProgressLabel,      &ProgressBar};
}

// Compares names exactly, including case, and returns the first match in the order of Controls().
// The caller must handle the null result for an unknown name.
TControl* MainFormControls::FindControl(const std::string& name) {
    for (TControl* c : Controls()) {
        if (c->Name == name) return c;
    }
    return nullptr;
}

}  // namespace talvona

namespace talvona {

// The handlers keep pointers to this form and its controls, which holds because the form cannot be
// copied. A new option needs a pair here as well as a row in BuildControls.
void TSetupMainForm::WireEvents() {
    struct Pair {
        TCheckBox& box;
        TLabel& label;
    };
    for (Pair p : {Pair{ProgramBackCheckBox, ProgramBackLabel}, Pair{DuvessaCheckBox, DuvessaLabel},
                   Pair{ProgramPosCheckBox, ProgramPosLabel}, Pair{VanModuleCheckBox, VanModuleLabel},
                   Pair{VanVCatCheckBox, VanVCatLabel}, Pair{VanVCat2CheckBox, VanVCat2Label},
                   Pair{SQLEngineCheckBox, SQLEngineLabel}, Pair{SQLDBFileCheckBox, SQLDBFileLabel}}) {
        // The handlers outlive the loop variable, so they capture pointers to the member controls
        // and not the pair itself.
        TCheckBox* box = &p.box;
        TLabel* label = &p.label;
        box->OnClick = [this, box] { CheckBoxClick(box); };
        label->OnClick = [this, label] { CheckBoxLabelClick(label); };
    }
    for (TComboBox* list : {&VanModuleComboBox, &VanICComboBox, &SQLEngineComboBox}) {
        // Lists share the handler of the boxes, so CheckBoxClick must expect a combo box as its
        // sender too.
        list->OnChange = [this, list] { CheckBoxClick(list); };
    }
    SetupFolderButton.OnClick = [this] { SetupFolderButtonClick(); };
    ProxyHelpButton.OnClick = [this] { ProxyHelpButtonClick(); };
    ProxyNameEdit.OnEnter = [this] { ProxyNameEditEnter(); };
    ProxyNameEdit.OnExit = [this] { ProxyNameEditExit(); };
    ProxyPhoneEdit.OnEnter = [this] { ProxyPhoneEditEnter(); };
    ProxyPhoneEdit.OnExit = [this] { ProxyPhoneEditExit(); };
    CloseButton.OnClick = [this] { CloseButtonClick(); };
    SetupButton.OnClick = [this] { SetupButtonClick(); };
}

}  // namespace talvona
