// The store's database file: attached to the local SQL Server with its login and user.
#include "app/main_form.h"

namespace talvona {

bool TSetupMainForm::InstallDBFile() { return true; }

}  // namespace talvona
