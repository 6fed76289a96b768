// The main window's design: its controls, with the names, captions and places the window is built
// with (src/app/main_form.cpp), apart from the setup's state and logic, which the form adds.
#pragma once

#include <string>
#include <vector>

#include "app/controls.h"

namespace talvona {

struct MainFormControls {
    TImage TitleImage{"TitleImage"};
    TLabel VersionLabel{"VersionLabel"};
    TLabel TitleLabel{"TitleLabel"};
    TLabel TitleSubLabel{"TitleSubLabel"};
    TButton SetupButton{"SetupButton"};
    TButton CloseButton{"CloseButton"};
    TPanel MainPanel{"MainPanel"};
    TCheckBox ProgramBackCheckBox{"ProgramBackCheckBox"};
    TLabel ProgramBackLabel{"ProgramBackLabel"};
    TCheckBox DuvessaCheckBox{"DuvessaCheckBox"};
    TLabel DuvessaLabel{"DuvessaLabel"};
    TCheckBox ProgramPosCheckBox{"ProgramPosCheckBox"};
    TLabel ProgramPosLabel{"ProgramPosLabel"};
    TCheckBox VanModuleCheckBox{"VanModuleCheckBox"};
    TLabel VanModuleLabel{"VanModuleLabel"};
    TComboBox VanModuleComboBox{"VanModuleComboBox"};
    TCheckBox VanVCatCheckBox{"VanVCatCheckBox"};
    TLabel VanVCatLabel{"VanVCatLabel"};
    TComboBox VanICComboBox{"VanICComboBox"};
    TCheckBox VanVCat2CheckBox{"VanVCat2CheckBox"};
    TLabel VanVCat2Label{"VanVCat2Label"};
    TBevel ProgramBevel{"ProgramBevel"};
    TCheckBox SQLEngineCheckBox{"SQLEngineCheckBox"};
    TLabel SQLEngineLabel{"SQLEngineLabel"};
    TComboBox SQLEngineComboBox{"SQLEngineComboBox"};
    TCheckBox SQLDBFileCheckBox{"SQLDBFileCheckBox"};
    TLabel SQLDBFileLabel{"SQLDBFileLabel"};
    TBevel SQLBevel{"SQLBevel"};
    TLabel SetupFolderLabel{"SetupFolderLabel"};
    TEdit SetupFolderEdit{"SetupFolderEdit"};
    TButton SetupFolderButton{"SetupFolderButton", true};
    TLabel ProxyLabel{"ProxyLabel"};
    TEdit ProxyNameEdit{"ProxyNameEdit"};
    TEdit ProxyPhoneEdit{"ProxyPhoneEdit"};
    TButton ProxyHelpButton{"ProxyHelpButton", true};
    TPanel ProgressPanel{"ProgressPanel"};
    TShape ProgressShape{"ProgressShape"};
    TLabel ProgressTitleLabel{"ProgressTitleLabel"};
    TLabel ProgressLabel{"ProgressLabel"};
    TProgressBar ProgressBar{"ProgressBar"};

    // Every control in creation order (parents before children), for the window and the operator script.
    std::vector<TControl*> Controls();
    TControl* FindControl(const std::string& name);
};

}  // namespace talvona
