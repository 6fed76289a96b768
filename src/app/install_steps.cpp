// The installation steps in the order the install run calls them.
#include "app/main_form.h"

namespace talvona {

std::vector<TSetupMainForm::InstallStep> TSetupMainForm::InstallSteps() {
    return {
        {"InstallProgram", {}, [this] { return InstallProgram(); }},
        {"InstallConfig", {}, [this] { return InstallConfig(); }},
    };
}

}  // namespace talvona
