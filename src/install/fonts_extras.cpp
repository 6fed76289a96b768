// The fonts the programs draw with, and the extras the store PC needs beside them.
#include "app/main_form.h"

namespace talvona {

bool TSetupMainForm::InstallFont() { return true; }
bool TSetupMainForm::InstallEtc() { return true; }

}  // namespace talvona
