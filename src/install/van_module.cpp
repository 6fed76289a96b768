// The card-payment (VAN) module of the chosen operator and its virtual terminal.
#include "app/main_form.h"

namespace talvona {

bool TSetupMainForm::InstallVanModule() { return true; }

}  // namespace talvona
