// The self-update check (src/inspect/self_update.cpp): the server's version file is fetched and
// compared with the own version; a newer setup is announced to the operator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "install/step_services.h"

namespace talvona {

// A setup version "a.b.c.d" as four numbers, blanks and a UTF-8 byte-order mark around it ignored;
// nothing when it is not four numbers.
std::optional<std::vector<uint32_t>> ParseSetupVersion(const std::string& text);
// Whether the server's line announces a newer setup than the own version (an empty own version is older).
bool ServerVersionIsNewer(const std::vector<uint32_t>& server, const std::string& ownVersion);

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
