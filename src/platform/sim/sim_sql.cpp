// The simulated SQL Server of machine.ini [SqlServer]: connections and statements, each journaled.
#include <regex>

#include "platform/sim/sim_platform.h"
#include "base/text.h"

namespace talvona::sim {
namespace {

// Put before messages by DbOpen and RunStatement; ApplyStatement throws the bare server text and
// leaves the prefix to RunStatement.
constexpr const char* kDriverPrefix = "[Microsoft][ODBC SQL Server Driver]";

// Anything else, an empty text included, counts as no.
bool Yes(const std::string& text) {
    const std::string t = LowerAscii(Trim(text));
    return t == "yes" || t == "true" || t == "1" || t == "accepted";
}

// A statement as the journal shows it: a password literal is never written out.
std::string MaskPasswords(const std::string& sql) {
    // Group 1 keeps the keyword and an optional N, and doubled quotes stay inside the match:
    // PASSWORD = N'a''b' becomes PASSWORD = N'********'.
    static const std::regex password(R"((PASSWORD\s*=\s*N?)'(?:[^']|'')*')", std::regex::icase);
    return std::regex_replace(sql, password, "$1'********'");
}

// The quoted parts of a statement as the server reads them: 'literals' (N'...' too) with '' standing for
// a quote, and [names] with ]] standing for a bracket.
struct SqlParts {
    std::vector<std::string> literals, names;
    bool unclosed = false;
};

// One pass from left to right. Inside a quoted part only its own closing character counts, so a
// bracket in a literal or a quote in a name is plain text. On an unclosed part reading stops, and
// the lists hold just what was closed before it.
SqlParts ReadSqlParts(const std::string& sql) {
    SqlParts parts;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char open = sql[i];
        if (open != '\'' && open != '[') continue;
        const char close = open == '[' ? ']' : '\'';
        std::string value;
        bool closed = false;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] != close) {
                value += sql[i];
            } else if (i + 1 < sql.size() && sql[i + 1] == close) {
                // A doubled closing character adds one and skips its twin: [a]]b] is read as the
                // name a]b.
                value += close;
                ++i;
            } else {
                closed = true;
                break;
            }
        }
        if (!closed) {
            parts.unclosed = true;
            return parts;
        }
        (open == '[' ? parts.names : parts.literals).push_back(value);
    }
    return parts;
}

// "a, b" as its trimmed, non-empty items.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // The last item ends at text.size(), which sets start to one past it and ends the loop. "a,
    // ,b" gives a and b.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

// Only sql is lowered here, so text must already be in lower case or it can't match.
bool Contains(const std::string& sql, const std::string& text) { return LowerAscii(sql).find(text) != std::string::npos; }

std::string DatabaseMissing(const std::string& name) {
    return "데이터베이스 '" + name + "'이(가) 없습니다. 이름을 올바르게 입력했는지 확인하십시오.";
}

}  // namespace

void SimPlatform::DbOpen(const DbConnectionSettings& settings) {
    std::string failure;
    // The server must be installed, running and addressed by this PC's own name; an alias such as
    // "(local)" is not resolved. All three failures give the same message, and the login is
    // checked only after them.
    if (!Yes(Fact("SqlServer", "Present", "no")) || ServiceState("MSSQLSERVER") != "running" ||
        LowerAscii(settings.server) != LowerAscii(ComputerName())) {
        failure = std::string(kDriverPrefix) + "[DBNETLIB]SQL Server가 없거나 액세스가 거부되었습니다.";
    } else if (!Yes(Fact("SqlServer", "WindowsLogin", "accepted"))) {
        failure = std::string(kDriverPrefix) + "[SQL Server]사용자 '" + settings.server +
                  "\\Administrator'이(가) 로그인하지 못했습니다.";
    }
    // Journaled before the throw, so refused connections are recorded too.
    journal_.Write("sql", {{"action", "connect"},
                           {"server", settings.server},
                           {"database", settings.database},
                           {"authentication", "windows"},
                           {"timeout", std::to_string(settings.loginTimeoutSeconds)},
                           {"outcome", failure.empty() ? "ok" : failure}});
    if (!failure.empty()) throw SetupError(failure);
    // Reached only on success; a refused DbOpen leaves dbOpen_ and dbDatabase_ as they were.
    dbOpen_ = true;
    dbDatabase_ = settings.database;
}

// The common path of DbExecute and DbQueryValue: check the connection, look for a scripted
// failure, apply the statement, then journal the outcome with passwords masked before returning or
// throwing.
std::optional<std::string> SimPlatform::RunStatement(const std::string& sql) {
    if (!dbOpen_) {
        journal_.Write("sql", {{"statement", MaskPasswords(sql)}, {"outcome", "not connected"}});
        throw SetupError(std::string(kDriverPrefix) + "연결이 열려 있지 않습니다.");
    }
    // [SqlServerFailures] "text=message": a statement containing the text fails with the server's message.
    std::string refusal;
    // The first matching entry wins. An empty text is skipped because it would be found in every
    // statement.
    for (const auto& [text, message] : machine_.Section("SqlServerFailures")) {
        if (!text.empty() && Contains(sql, LowerAscii(text))) {
            refusal = message;
            break;
        }
    }
    std::optional<std::string> value;
    if (refusal.empty()) {
        try {
            // A refusal is caught here rather than passed on, so that it is journaled and prefixed
            // in the same way as a scripted one.
            value = ApplyStatement(sql);
        } catch (const SetupError& e) {
            refusal = e.what();
        }
    }
    if (!refusal.empty()) {
        journal_.Write("sql", {{"statement", MaskPasswords(sql)}, {"outcome", "failed"}, {"message", refusal}});
        throw SetupError(std::string(kDriverPrefix) + "[SQL Server]" + refusal);
    }
    journal_.Write("sql", {{"statement", MaskPasswords(sql)}, {"outcome", "ok"}});
    return value;
}

std::optional<std::string> SimPlatform::ApplyStatement(const std::string& sql) {
    // The list from machine.ini is read once, at the first statement that gets this far. From then
    // on sqlDatabases_ is the current state, in lower case, and attaching or detaching changes it;
    // reading the list again would bring back detached databases.
    if (!sqlDatabasesLoaded_) {
        for (const std::string& name : SplitList(Fact("SqlServer", "Databases", ""))) sqlDatabases_.insert(LowerAscii(name));
        sqlDatabasesLoaded_ = true;
    }
    const SqlParts parts = ReadSqlParts(sql);
    if (parts.unclosed) throw SetupError("닫히지 않은 따옴표가 있습니다.");
    const std::string version = Fact("SqlServer", "Version", "");
    const size_t dash = version.find(" - ");
    // The version number is what follows the first " - ": "... 2000 - 8.00.2039" has "8." there
    // and counts as version 8.
    const bool version8 = dash != std::string::npos && version.compare(dash + 3, 2, "8.") == 0;
    const auto attached = [this](const std::string& name) {
        return EqualsNoCase(name, "master") || sqlDatabases_.count(LowerAscii(name)) > 0;
    };

    if (Contains(sql, "@@version")) return version;
    if (version8) {
        // SQL Server 2000 knows neither the catalog views nor ALTER LOGIN.
        for (const char* view : {"sys.server_principals", "sys.database_principals"}) {
            if (Contains(sql, view)) throw SetupError(std::string("개체 이름 '") + view + "'이(가) 잘못되었습니다.");
        }
        if (Contains(sql, "alter login")) throw SetupError("줄 1: 'login' 근처의 구문이 잘못되었습니다.");
    }
    // An unknown name gives no value, as DB_ID gives NULL. Otherwise the id is 5 plus the name's
    // place in sqlDatabases_, since SQL Server keeps 1 to 4 for its system databases; a lone
    // database gets 5. Attaching or detaching another one can shift it.
    if (Contains(sql, "db_id(") && parts.literals.size() == 1) {
        if (!attached(parts.literals[0])) return std::nullopt;
        return std::to_string(5 + std::distance(sqlDatabases_.begin(), sqlDatabases_.find(LowerAscii(parts.literals[0]))));
    }
    // USE must open the statement and its name must stand in brackets, because only bracketed
    // names are collected in parts.names.
    if (LowerAscii(Trim(sql)).rfind("use ", 0) == 0 && parts.names.size() == 1) {
        if (!attached(parts.names[0])) throw SetupError(DatabaseMissing(parts.names[0]));
        dbDatabase_ = parts.names[0];
    } else if (Contains(sql, "sp_detach_db")) {
        // This looks in the set itself, not through attached, so master is refused as missing
        // unless the set lists it.
        if (parts.literals.size() != 1 || !sqlDatabases_.count(LowerAscii(parts.literals[0]))) {
            throw SetupError(DatabaseMissing(parts.literals.empty() ? "" : parts.literals[0]));
        }
        sqlDatabases_.erase(LowerAscii(parts.literals[0]));
    } else if (Contains(sql, "sp_attach_db")) {
        // The literals are taken by position: the database name, then two files. Both files must
        // exist before the name is inserted, so a refused attach changes nothing.
        if (parts.literals.size() != 3) throw SetupError("줄 1: ',' 근처의 구문이 잘못되었습니다.");
        if (attached(parts.literals[0])) {
            throw SetupError("데이터베이스 '" + parts.literals[0] + "'이(가) 이미 있습니다. 다른 데이터베이스 이름을 선택하십시오.");
        }
        for (size_t i = 1; i < 3; ++i) {
            if (!FileExists(parts.literals[i])) {
                throw SetupError("실제 파일 \"" + parts.literals[i] + "\"을(를) 열 수 없습니다. 운영 체제 오류 2: \"2(" +
                                 KoreanSystemMessage(winerr::FileNotFound) + ")\".");
            }
        }
        sqlDatabases_.insert(LowerAscii(parts.literals[0]));
    }
    // Statements that none of the branches know succeed without a value.
    return std::nullopt;
}

void SimPlatform::DbExecute(const std::string& sql) { RunStatement(sql); }

std::optional<std::string> SimPlatform::DbQueryValue(const std::string& sql) { return RunStatement(sql); }

// Closing twice is harmless, as only an open connection is journaled. The attached databases
// outlive the connection.
void SimPlatform::DbClose() {
    if (dbOpen_) journal_.Write("sql", {{"action", "disconnect"}});
    dbOpen_ = false;
    dbDatabase_.clear();
}

}  // namespace talvona::sim
