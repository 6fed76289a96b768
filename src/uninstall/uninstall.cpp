// Removal of an installation. The removal steps come with the uninstall mode; until then an
// uninstall run changes nothing on the PC.
#include "app/main_form.h"

namespace talvona {

void TSetupMainForm::Uninstall(bool /*vanOnly*/) {}

}  // namespace talvona
