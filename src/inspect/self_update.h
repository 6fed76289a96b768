// The self-update check as an object (src/inspect/self_update.cpp): the server's version file is
// fetched and compared with the own version; a newer setup is announced to the operator.
#pragma once

#include <string>

#include "install/step_services.h"

namespace talvona {

class SelfUpdateCheck : StepServices {
public:
    // caption: the window's title, which names the setup in the download line and the box; ownVersion:
    // the version the window shows.
    SelfUpdateCheck(TSetupMainForm& form, const std::string& caption, const std::string& ownVersion)
        : StepServices(form), Caption(caption), ownVersion_(ownVersion) {}

    // True, after telling the operator, when the update server announces a newer setup; an unreachable
    // server or an unreadable version file announces nothing (the latter logged).
    bool NewerSetupAnnounced();

private:
    void MsgBox(const std::string& message, const std::string& stepName) { form_.MsgBox(message, stepName); }

    const std::string Caption;
    const std::string ownVersion_;
};

}  // namespace talvona
