// Which database engines the PC's services show: the SQL Server default instance and its version,
// and the product's own engine or another MySQL-family service.
#include "inspect/database_detection.h"

#include "services/service_start.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kDefaultInstance = "MSSQLSERVER";
constexpr int32_t kStopped = 1, kRunning = kServiceRunning;
constexpr int kPollMs = 500;
// A service stuck while starting must not hold the setup at start for ever.
constexpr int kStartTimeoutMs = 120 * 1000;

// The display name of a service key when it is a plain string; empty otherwise.
std::string DisplayNameOf(Platform& os, const std::string& serviceKeyName) {
    const std::optional<RegValue> value =
        os.ReadValue({RegRoot::LocalMachine, std::string(kServicesKey) + "\\" + serviceKeyName}, "DisplayName");
    return value && value->type == RegType::String ? value->text : "";
}

}  // namespace

SqlServiceKind SqlServiceKindOf(const std::string& serviceKeyName) {
    const std::string name = UpperAscii(serviceKeyName);
    if (name == kDefaultInstance) return SqlServiceKind::DefaultInstance;
    if (name.rfind("MSSQL$", 0) == 0 && name.size() > 6) return SqlServiceKind::NamedInstance;
    return SqlServiceKind::None;
}

int32_t EngineServiceOf(const std::string& displayName) {
    if (displayName.find("TalvoDB") != std::string::npos) return 1;
    if (displayName.find("MySQL") != std::string::npos || displayName.find("MariaDB") != std::string::npos) return 0;
    return -1;
}

std::optional<TVersion> SqlVersionFromServerText(const std::string& text) {
    const size_t dash = text.find(" - ");
    if (dash == std::string::npos) return std::nullopt;
    const std::string kept = text.substr(dash + 3);
    const size_t first = kept.find('.');
    if (first == std::string::npos) return std::nullopt;
    const size_t second = kept.find('.', first + 1);
    if (second == std::string::npos) return std::nullopt;
    TVersion version;
    TextToVersion(kept.substr(0, second), version);
    return version;
}

int32_t DatabaseDetection::ServiceState(const std::string& serviceName) { return Os().QueryServiceState(serviceName); }

// Polls a service every 500 ms with the window alive while it is starting; after 120 s, or at once when
// the window has been closed meanwhile, the caller is told it is stopped, and the log says why.
int32_t DatabaseDetection::StateAfterStart(const std::string& serviceName, const std::string& stepName) {
    // A close asked meanwhile is carried out once the inspections end: the wait for the start ends now.
    const ServiceStartWait wait =
        WaitWhileServiceStarts(Os(), serviceName, kStartTimeoutMs, [this] { return form_.Tag == 1; }, kPollMs);
    switch (wait.end) {
        case ServiceStartEnd::TimedOut:
            WriteLog(stepName,
                     FormatText("'%s' 서비스가 120초 동안 시작 중 상태여서 실행 중이 아닌 것으로 봅니다.", {serviceName}),
                     true);
            return kStopped;
        case ServiceStartEnd::Cancelled:
            WriteLog(stepName, FormatText("cancelled: '%s' 서비스가 시작되기를 기다리지 않습니다.", {serviceName}), false);
            return kStopped;
        default: return wait.state;
    }
}

bool DatabaseDetection::DefaultInstanceRunning() {
    try {
        return StateAfterStart(kDefaultInstance, "CheckMSSQLRunning") == kRunning;
    } catch (const std::exception& e) {
        WriteLog("CheckMSSQLRunning", e.what(), true);
        return false;
    }
}

int32_t DatabaseDetection::SqlServiceState() {
    if (!Os().ServiceManagerAvailable()) return -1;
    int32_t result = -1;
    for (const std::string& name : Os().SubKeys({RegRoot::LocalMachine, kServicesKey})) {
        // The engine's own key decides: the full-text launcher of the default instance is enumerated
        // before it and carries "MSSQLSERVER" in its display name too.
        const SqlServiceKind kind = SqlServiceKindOf(name);
        if (kind == SqlServiceKind::None) continue;
        const int32_t state = StateAfterStart(name, "GetSqlServiceState");
        if (state == 0) continue;
        if (kind == SqlServiceKind::DefaultInstance) return state == kRunning ? 1 : 2;
        if (state == kRunning) result = 0;
    }
    return result;
}

std::optional<TVersion> DatabaseDetection::SqlServerVersion(bool full) {
    const int32_t state = SqlServiceState();
    if (state == 0 && full) {
        ErrBox("Microsoft SQL Server가 이미 설치되어 있으나 서비스 이름이 달라 사용할 수 없습니다.\r기존 설치를 "
               "제거한 후 다시 시도 하십시오.",
               "GetSqlServerVersion");
        return std::nullopt;
    }
    if (state == 2) {
        ErrBox("Microsoft SQL Server 설치를 마쳤으나 시스템을 재부팅해야 합니다.\r재부팅 후 다시 설치하여 주십시오.",
               "GetSqlServerVersion");
        return std::nullopt;
    }
    if (state != 1) return std::nullopt;
    if (!ConnectDB("GetSqlServerVersion", false)) return std::nullopt;

    // The connection is closed on every way out; an error of the query itself passes on to the caller.
    struct Disconnect {
        TSetupMainForm& form;
        ~Disconnect() { form.DisconnectDB("GetSqlServerVersion"); }
    } disconnect{form_};
    const std::optional<std::string> text = Os().DbQueryValue("select @@VERSION");
    return SqlVersionFromServerText(text.value_or(""));
}

int32_t DatabaseDetection::EngineServiceState() {
    if (!Os().ServiceManagerAvailable()) return -1;
    for (const std::string& name : Os().SubKeys({RegRoot::LocalMachine, kServicesKey})) {
        const int32_t engine = EngineServiceOf(DisplayNameOf(Os(), name));
        if (engine >= 0) return engine;
    }
    return -1;
}

}  // namespace talvona
