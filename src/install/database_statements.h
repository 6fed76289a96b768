// The store database's rules as data and pure functions: the archive that fits the server, the
// statements the local SQL Server gets (every placeholder quoted for the literal or name it stands in)
// and the download record's script entries.
#pragma once

#include <string>
#include <vector>

#include "base/version_text.h"

namespace talvona {

// The names the statements use, all from the deployment settings.
struct StoreDatabaseNames {
    std::string database, dataFile, logFile, login, user, password;
};

// A value as it stands between the quotes of '...' or N'...': each single quote doubled.
std::string SqlStringLiteral(const std::string& value);
// A name as it stands between [ and ]: each closing bracket doubled.
std::string SqlBracketName(const std::string& value);

// "DB2008.7z" for a server of version 10.50 (SQL Server 2008 R2) or later, "DB.7z" for an earlier one.
std::string DatabaseArchiveName(const TVersion& server);
// The query whose value is the database's id; NULL when the server has no database of the name.
std::string DatabaseIdQuery(const std::string& database);
// The statements that detach a database, in order, each run alone.
std::vector<std::string> DetachStatements(const std::string& database);
// The statements that attach a database from its data and log file (full paths), in order.
std::vector<std::string> AttachStatements(const std::string& database, const std::string& dataPath,
                                          const std::string& logPath);
// The statements that make the login and the database user with their roles and disable "sa", in order;
// version8 chooses the forms of SQL Server 2000 and MSDE.
std::vector<std::string> LoginStatements(const StoreDatabaseNames& names, bool version8);

// The section of the installed programs' DN_FileInfo.ini that lists the downloaded files.
inline constexpr const char* kDownloadRecordSection = "DOWNLOADINFO";
// Whether a key of that section names a database script: its lower-cased name contains ".sql".
bool IsScriptRecordKey(const std::string& key);

}  // namespace talvona
