// Deployment settings: given when building, or by a settings file next to the program. No secret
// value is ever logged, journaled or shown.
#pragma once

#include <string>

#include "platform/platform.h"
#include "services/ini_file.h"

namespace talvona {

struct Settings {
    std::string UpdateBaseUrl;   // scheme, host and port of the update server, e.g. http://host:84
    std::string HomepageUrl;
    std::string DbRootPassword;  // the local database engine's root password
    std::string SourceFile;      // the settings file that was looked for, for messages
    // The maker's public key for the signed update server (base64 DER SubjectPublicKeyInfo, PEM armour
    // allowed); empty: downloads are not verified.
    std::string UpdatePublicKey;

    // The build's values, overridden by the [Settings] section of the file, when it exists.
    static Settings Load(Platform& os, const std::string& settingsFile);
    // The settings file next to the program: <program folder>\TalvonaSetup.settings.
    static std::string DefaultFile(Platform& os);
    // Takes the values that the [Settings] section of a settings file gives.
    void Apply(const IniFile& ini);

    // The message that names a missing or unusable update server address and where it is read from;
    // empty when the address can be used.
    std::string UpdateServerProblem() const;
    // The message that names an UpdatePublicKey that is no public key; empty when it is usable or unset.
    std::string UpdateKeyProblem() const;

    std::string CommonFolderUrl() const;   // .../FTP/Update/Common/Setup/
    std::string ProductFolderUrl() const;  // .../FTP/Update/ZentraVelmora/Setup/
};

}  // namespace talvona
