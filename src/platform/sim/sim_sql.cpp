// The simulated SQL Server of machine.ini [SqlServer]: connections and statements, each journaled.
#include <regex>

#include "platform/sim/sim_platform.h"
#include "services/text.h"

namespace talvona::sim {
namespace {

constexpr const char* kDriverPrefix = "[Microsoft][ODBC SQL Server Driver]";

bool Yes(const std::string& text) {
    const std::string t = LowerAscii(Trim(text));
    return t == "yes" || t == "true" || t == "1" || t == "accepted";
}

// A statement as the journal shows it: a password literal is never written out.
std::string MaskPasswords(const std::string& sql) {
    static const std::regex password(R"((PASSWORD\s*=\s*N?)'(?:[^']|'')*')", std::regex::icase);
    return std::regex_replace(sql, password, "$1'********'");
}

}  // namespace

void SimPlatform::DbOpen(const DbConnectionSettings& settings) {
    std::string failure;
    if (!Yes(Fact("SqlServer", "Present", "no")) || ServiceState("MSSQLSERVER") != "running" ||
        LowerAscii(settings.server) != LowerAscii(ComputerName())) {
        failure = std::string(kDriverPrefix) + "[DBNETLIB]SQL Server가 없거나 액세스가 거부되었습니다.";
    } else if (!Yes(Fact("SqlServer", "WindowsLogin", "accepted"))) {
        failure = std::string(kDriverPrefix) + "[SQL Server]사용자 '" + settings.server +
                  "\\Administrator'이(가) 로그인하지 못했습니다.";
    }
    journal_.Write("sql", {{"action", "connect"},
                           {"server", settings.server},
                           {"database", settings.database},
                           {"authentication", "windows"},
                           {"timeout", std::to_string(settings.loginTimeoutSeconds)},
                           {"outcome", failure.empty() ? "ok" : failure}});
    if (!failure.empty()) throw SetupError(failure);
    dbOpen_ = true;
    dbDatabase_ = settings.database;
}

void SimPlatform::RunStatement(const std::string& sql) {
    if (!dbOpen_) {
        journal_.Write("sql", {{"statement", MaskPasswords(sql)}, {"outcome", "not connected"}});
        throw SetupError(std::string(kDriverPrefix) + "연결이 열려 있지 않습니다.");
    }
    // [SqlServerFailures] "text=message": a statement containing the text fails with the server's message.
    for (const auto& [text, message] : machine_.Section("SqlServerFailures")) {
        if (!text.empty() && LowerAscii(sql).find(LowerAscii(text)) != std::string::npos) {
            journal_.Write("sql", {{"statement", MaskPasswords(sql)}, {"outcome", "failed"}, {"message", message}});
            throw SetupError(std::string(kDriverPrefix) + "[SQL Server]" + message);
        }
    }
    journal_.Write("sql", {{"statement", MaskPasswords(sql)}, {"outcome", "ok"}});
}

void SimPlatform::DbExecute(const std::string& sql) { RunStatement(sql); }

std::optional<std::string> SimPlatform::DbQueryValue(const std::string& sql) {
    RunStatement(sql);
    if (LowerAscii(sql).find("@@version") != std::string::npos) return Fact("SqlServer", "Version", "");
    return std::nullopt;
}

void SimPlatform::DbClose() {
    if (dbOpen_) journal_.Write("sql", {{"action", "disconnect"}});
    dbOpen_ = false;
    dbDatabase_.clear();
}

}  // namespace talvona::sim
