// Deployment settings: given when building, or by a settings file next to the program. No secret
// value is ever logged, journaled or shown.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "services/ini_file.h"

namespace talvona {

// The settings file's name, next to the program.
inline constexpr const char* kSettingsFileName = "TalvonaSetup.settings";

struct Settings {
    // Scheme, host and port of the update server, e.g. http://host:84; or the folder of an offline
    // bundle on the PC, e.g. E:\ZentraVelmora (see docs/offline.md).
    std::string UpdateBaseUrl;
    std::string HomepageUrl;
    std::string DbRootPassword;  // the local database engine's root password
    std::string SourceFile;      // the settings file that was looked for, for messages
    // The maker's public key for the signed update server (base64 DER SubjectPublicKeyInfo, PEM armour
    // allowed); empty: downloads are not verified.
    std::string UpdatePublicKey;
    // The store database on the local SQL Server: its name, the data and log file names inside the
    // database archive, the application's login and database user, and the login's password.
    std::string DbName, DbDataFile, DbLogFile, DbLoginName, DbUserName;
    std::string DbLoginPassword;

    // Every secret value, for the log and the platform's records to mask.
    std::vector<std::string> Secrets() const { return {DbRootPassword, DbLoginPassword}; }

    // The build's values, overridden by the [Settings] section of the file, when it exists.
    static Settings Load(Platform& os, const std::string& settingsFile);
    // The settings file next to the program: <program folder>\TalvonaSetup.settings.
    static std::string DefaultFile(Platform& os);
    // Takes the values that the [Settings] section of a settings file gives.
    void Apply(const IniFile& ini);
    // A settings file that gives every value set here (an offline bundle's, beside its setup).
    std::string FileText() const;

    // The message that names a missing or unusable update server address and where it is read from;
    // empty when the address can be used.
    std::string UpdateServerProblem() const;
    // The message that names an UpdatePublicKey that is no public key; empty when it is usable or unset.
    std::string UpdateKeyProblem() const;
    // The message that names the first store database setting that is missing or unusable (the file
    // names must be plain file names) and where it is read from; empty when all can be used.
    std::string StoreDatabaseProblem() const;

    std::string CommonFolderUrl() const;   // .../FTP/Update/Common/Setup/
    std::string ProductFolderUrl() const;  // .../FTP/Update/ZentraVelmora/Setup/

private:
    // The file the settings were read from, or the default file's name before any was read.
    std::string FileForMessages() const;
};

}  // namespace talvona
