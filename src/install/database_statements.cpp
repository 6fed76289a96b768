#include "install/database_statements.h"

#include "base/text.h"

namespace talvona {
namespace {

// Only the given character is doubled: O'Brien becomes O''Brien for a literal, and a]b becomes
// a]]b for a name. An opening bracket needs no doubling inside a bracketed name.
std::string Doubled(const std::string& value, char quote) {
    std::string out;
    for (char c : value) {
        out += c;
        if (c == quote) out += c;
    }
    return out;
}

std::string UseDatabase(const std::string& database) { return FormatText("use [%s]", {SqlBracketName(database)}); }

}  // namespace

std::string SqlStringLiteral(const std::string& value) { return Doubled(value, '\''); }

std::string SqlBracketName(const std::string& value) { return Doubled(value, ']'); }

std::string DatabaseArchiveName(const TVersion& server) {
    // The minor version counts only for major 10: 10.0 gives DB.7z, 10.50 gives DB2008.7z, and
    // 11.0 gives DB2008.7z although its minor is 0.
    const bool r2OrLater = server.major > 10 || (server.major == 10 && server.minor >= 50);
    return FormatText("DB%s.7z", {r2OrLater ? "2008" : ""});
}

std::string DatabaseIdQuery(const std::string& database) {
    return FormatText("select db_id(N'%s')", {SqlStringLiteral(database)});
}

std::vector<std::string> DetachStatements(const std::string& database) {
    // A database in use cannot be detached, so the connection moves to master first.
    return {UseDatabase("master"), FormatText("exec sp_detach_db N'%s'", {SqlStringLiteral(database)})};
}

std::vector<std::string> AttachStatements(const std::string& database, const std::string& dataPath,
                                          const std::string& logPath) {
    // Unicode literals keep a Korean install folder intact on a server whose collation is not Korean.
    return {UseDatabase("master"),
            FormatText("exec sp_attach_db N'%s', N'%s', N'%s'",
                       {SqlStringLiteral(database), SqlStringLiteral(dataPath), SqlStringLiteral(logPath)})};
}

std::vector<std::string> LoginStatements(const StoreDatabaseNames& n, bool version8) {
    const std::string login = SqlStringLiteral(n.login), user = SqlStringLiteral(n.user);
    const std::string password = SqlStringLiteral(n.password), database = SqlStringLiteral(n.database);
    // Logins belong to the server and are looked up from master; the user and its roles belong to
    // the store database, hence the second "use" further down.
    std::vector<std::string> statements{UseDatabase("master")};
    if (version8) {
        statements.push_back(FormatText("if not exists (select * from master.dbo.syslogins where name = '%s')   "
                                        "exec sp_addlogin '%s', '%s', '%s'",
                                        {login, login, password, database}));
    } else {
        // An existing login is left as it is, its password included. The name appears in two
        // escaped forms, as a literal for the lookup and in brackets for the creation.
        statements.push_back(FormatText("if not exists (select * from sys.server_principals where name = N'%s')   "
                                        "create LOGIN [%s] with PASSWORD=N'%s', DEFAULT_DATABASE=[%s], "
                                        "DEFAULT_LANGUAGE=[한국어], CHECK_EXPIRATION=OFF, CHECK_POLICY=OFF",
                                        {login, SqlBracketName(n.login), password, SqlBracketName(n.database)}));
    }
    statements.push_back(UseDatabase(n.database));
    if (version8) {
        statements.push_back(FormatText("if not exists (select * from dbo.sysusers where name = '%s')   "
                                        "exec sp_adduser '%s', '%s'",
                                        {user, login, user}));
    } else {
        statements.push_back(FormatText("if not exists (select * from sys.database_principals where name = N'%s')   "
                                        "create USER [%s] for LOGIN [%s] with DEFAULT_SCHEMA=[dbo]",
                                        {user, SqlBracketName(n.user), SqlBracketName(n.login)}));
    }
    // sp_addrolemember works on the current database and needs the user to exist, so these follow
    // the switch and the user's creation.
    for (const char* role : {"db_accessadmin", "db_backupoperator", "db_datareader", "db_datawriter", "db_ddladmin",
                             "db_owner"}) {
        statements.push_back(FormatText("exec sp_addrolemember N'%s', N'%s'", {role, user}));
    }
    // A server role takes the login, not the database user.
    statements.push_back(FormatText("exec sp_addsrvrolemember '%s','sysadmin'", {login}));
    statements.push_back("alter login [sa] disable");
    return statements;
}

bool IsScriptRecordKey(const std::string& key) { return LowerAscii(key).find(".sql") != std::string::npos; }

}  // namespace talvona
