// The inventory of installed software (src/inspect/installed_software.cpp): its rules that need no PC,
// and the object that reads what the PC has.
#pragma once

#include <cstdint>
#include <string>

#include "base/version_text.h"
#include "install/step_services.h"

namespace talvona {

// The ".NET Framework Version" list of the inventory's log line: "2.0, 3.5, 4.5.2", or empty.
std::string DotNetVersionList(bool dotNet20, bool dotNet35, bool dotNet45);

// What the installation steps depend on and the PC already has.
struct InstalledSoftware {
    bool dotNet20 = false, dotNet35 = false, dotNet45 = false;
    TVersion jre, installer, powerShell, ie, sql;
    // The local default instance accepted a connection (only looked for in full mode with the engine
    // row ticked).
    bool databaseReached = false;
    // -1 no database service of the kind, 0 a MySQL service, 1 the product's own engine service.
    int32_t engineService = -1;
};

// Reads the inventory through the form's current platform; logs and boxes go to the form.
class InventoryReader : StepServices {
public:
    explicit InventoryReader(TSetupMainForm& form) : StepServices(form) {}

    // full: the start-up's reading, which may tell the operator of an unusable SQL Server and tries the
    // local default instance when engineRowTicked.
    InstalledSoftware Read(bool full, bool engineRowTicked);
    // The inventory's six log lines under "GetInstalledPrograms".
    void LogFound(const InstalledSoftware& found);
};

}  // namespace talvona
