// The database detection (src/inspect/database_detection.cpp): its rules that need no PC, and the
// object that reads the PC's services and asks the default instance for its version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/version_text.h"
#include "install/step_services.h"

namespace talvona {

// Which SQL Server service a service key is: the default instance "MSSQLSERVER", a named instance
// "MSSQL$name", or neither.
enum class SqlServiceKind { None, DefaultInstance, NamedInstance };
SqlServiceKind SqlServiceKindOf(const std::string& serviceKeyName);
// The engine service a display name stands for: 1 the product's own, 0 MySQL or MariaDB, -1 neither.
int32_t EngineServiceOf(const std::string& displayName);
// The version pair in a "select @@VERSION" text ("... - 10.50.1600.1 ..." gives (10, 50)); nothing
// when the text lacks " - " or two dots after it.
std::optional<TVersion> SqlVersionFromServerText(const std::string& text);

// Reads the database services through the form's current platform; logs and boxes go to the form.
class DatabaseDetection : StepServices {
public:
    explicit DatabaseDetection(TSetupMainForm& form) : StepServices(form) {}

    // A service's current state (1 stopped .. 7 paused), 0 when it cannot be queried.
    int32_t ServiceState(const std::string& serviceName);
    // Whether the default instance runs, waiting (with a limit) while it starts.
    bool DefaultInstanceRunning();
    // -1 no SQL Server, 0 only another running instance, 1 the default instance runs, 2 it does not.
    int32_t SqlServiceState();
    // The default instance's version as the server itself gives it; nothing when it cannot be read
    // (full mode tells the operator of an instance under another name). A failing query raises.
    std::optional<TVersion> SqlServerVersion(bool full);
    // -1 no engine service, 0 a MySQL or MariaDB service, 1 the product's own engine service.
    int32_t EngineServiceState();

private:
    // Polls a starting service until it has started, stopped, or the wait ends.
    int32_t StateAfterStart(const std::string& serviceName, const std::string& stepName);
    bool ConnectDB(const std::string& stepName, bool showError) { return form_.ConnectDB(stepName, showError); }
};

}  // namespace talvona
