// The Microsoft prerequisites: .NET Framework, Windows Installer and PowerShell.
#include "app/main_form.h"

namespace talvona {

bool TSetupMainForm::InstallDotNetFx(int /*kind*/) { return true; }
bool TSetupMainForm::InstallInstaller() { return true; }
bool TSetupMainForm::InstallPowerShell() { return true; }

}  // namespace talvona
