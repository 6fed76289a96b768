// Closing the window: the tag that stops a running download, and the working folder's removal.
#include "app/main_form.h"

namespace talvona {

void TSetupMainForm::Close() {
    if (Closed) return;
    FormClose();
    Closed = true;
    FormDestroy();
}

void TSetupMainForm::FormClose() { Tag = 1; }

void TSetupMainForm::FormDestroy() {
    // Only a working folder that this run chose is removed; never the user's temporary folder itself.
    if (SourceFolderIsWorkingFolder && !SourceFolder.empty()) DeleteFolder("FormDestroy", SourceFolder, true);
}

void TSetupMainForm::CloseButtonClick() {
    if (CloseButton.Enabled) Close();
}

}  // namespace talvona
