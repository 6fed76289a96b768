// The firewall rules of the installed programs and the local engine's port as an object
// (src/install/firewall.cpp), run through netsh.
#pragma once

#include <string>

#include "install/step_services.h"

namespace talvona {

class FirewallSetter : StepServices {
public:
    // pos, back, engine: the options' boxes are checked (a rule is only added for a chosen program).
    FirewallSetter(TSetupMainForm& form, bool pos, bool back, bool engine)
        : StepServices(form), pos_(pos), back_(back), engine_(engine) {}

    // Adds or removes the firewall rules of the programs in folder and, when adding, opens the local
    // engine's port.
    void SetFirewall(const std::string& folder, bool add);

private:
    bool FirewallLibraryFound();
    int LocalEnginePort();
    void RunNetsh(const std::string& parameters);

    const bool pos_, back_, engine_;
};

}  // namespace talvona
