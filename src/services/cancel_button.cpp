// The close button as a cancel button while the setup waits for something outside it.
#include "services/cancel_button.h"

#include "app/main_form.h"

namespace talvona {

CancelButtonDuringWait::CancelButtonDuringWait(TSetupMainForm& form)
    : form_(form), enabled_(form.CloseButton.Enabled), caption_(form.CloseButton.Caption), menu_(form.SystemMenu) {
    form_.CloseButton.Enabled = true;
    form_.CloseButton.Caption = "취소";
    form_.SystemMenu = true;
}

CancelButtonDuringWait::~CancelButtonDuringWait() {
    form_.CloseButton.Enabled = enabled_;
    form_.CloseButton.Caption = caption_;
    form_.SystemMenu = menu_;
}

}  // namespace talvona
