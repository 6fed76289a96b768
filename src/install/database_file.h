// The store's database file step as an object (src/install/database_file.cpp): the archive that fits the
// local SQL Server is fetched and unpacked, an existing store database is detached when the operator
// agrees, the new files are attached, and the application's login and database user are made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "install/database_statements.h"

namespace talvona {

enum class AttachOutcome { Failed, Declined, NotConnected, Attached };

inline StoreDatabaseNames NamesOf(const Settings& s) {
    return {s.DbName, s.DbDataFile, s.DbLogFile, s.DbLoginName, s.DbUserName, s.DbLoginPassword};
}

// One run of the step: the phases share the names, the folders and the archive.
class DatabaseFileInstall {
public:
    // installFolder ends with a backslash; the data folder is its "Data".
    DatabaseFileInstall(TSetupMainForm& form, const std::string& installFolder);

    // Attaches the store database when the engine and the file are chosen, then makes the logins;
    // false (the operator told, the file's box unticked) when the attach failed.
    bool Run();
    AttachOutcome Attach();
    void GrantLogins();
    void CleanDownloadRecord();

private:
    bool Fetch();
    bool Unpack();
    bool Detach();
    bool PlaceFiles();
    bool UnpackFailure(const std::string& detail);
    // Runs each statement alone, in order; the server's message of the first that fails, or nothing.
    std::optional<std::string> RunStatements(const std::vector<std::string>& statements);
    // The server's message, in the log and in the box: the statements themselves hold the password.
    void RegisterFailed(const std::string& error);
    std::string CopyFailureText(const std::string& file) const;

    TSetupMainForm& form_;
    const std::string title_, installFolder_, dataFolder_, unpackFolder_;
    const StoreDatabaseNames names_;
    std::string archive_;
};

}  // namespace talvona
