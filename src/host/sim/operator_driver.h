// Plays the operator script's actions on the main window once it is shown, as the dealer's clicks and
// typing would, until the window closes or the script ends (then the operator closes the window).
#pragma once

#include "app/main_form.h"
#include "platform/sim/sim_platform.h"

namespace talvona::sim {

void RunOperator(TSetupMainForm& form, SimPlatform& pc);
// Has the operator act on the script's "during" lines while a download runs (RunOperator does this).
void WatchTransfers(TSetupMainForm& form, SimPlatform& pc);

}  // namespace talvona::sim
