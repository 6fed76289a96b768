// What happens when the main window is first shown.
#include "app/main_form.h"

namespace talvona {

void TSetupMainForm::FormShow() {
    if (UninstallMode) return;
    Caption = SetupTitle();
    TitleSubLabel.Caption = SetupTitle();
    TitleLabel.Caption = "Talvona";
}

}  // namespace talvona
