/*
 * Assembles the deployment settings in two layers, the values compiled in and then those of a
 * settings file, and checks them before use. Load fills the build's values first, because Apply
 * falls back on whatever a field already holds. The check methods change nothing and return a
 * message for the operator, or an empty string when there is no objection. The folder addresses
 * are derived from the base address on each call, so they follow a later change to it.
 */
#include "app/settings.h"

#include "product/product.h"

#include "build_settings.h"
#include "services/http_download.h"
#include "services/ini_file.h"
#include "services/package_signing.h"
#include "base/text.h"

namespace talvona {
namespace {

std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

Settings Settings::Load(Platform& os, const std::string& settingsFile) {
    Settings s;
    s.UpdatePublicKey = TALVONA_UPDATE_PUBLIC_KEY;
    s.UpdateBaseUrl = TALVONA_UPDATE_BASE_URL;
    s.HomepageUrl = TALVONA_HOMEPAGE_URL;
    s.DbRootPassword = TALVONA_DB_ROOT_PASSWORD;
    // Set before the early return below, so that messages can name the expected file even when it
    // does not exist.
    s.SourceFile = settingsFile;
    s.DbName = TALVONA_DB_NAME;
    s.DbDataFile = TALVONA_DB_DATA_FILE;
    s.DbLogFile = TALVONA_DB_LOG_FILE;
    s.DbLoginName = TALVONA_DB_LOGIN_NAME;
    s.DbUserName = TALVONA_DB_USER_NAME;
    s.DbLoginPassword = TALVONA_DB_LOGIN_PASSWORD;
    // A missing file is no error, and neither is one that fails to load: both leave the build's
    // values in force.
    if (settingsFile.empty() || !os.FileExists(settingsFile)) return s;
    if (std::optional<IniFile> ini = IniFile::Load(os, settingsFile)) s.Apply(*ini);
    return s;
}

// Each field is passed as its own default, so a key absent from the file keeps the earlier value.
// A new setting needs a line here and in FileText to survive being written and read back.
void Settings::Apply(const IniFile& ini) {
    UpdateBaseUrl = ini.ReadString("Settings", "UpdateBaseUrl", UpdateBaseUrl);
    HomepageUrl = ini.ReadString("Settings", "HomepageUrl", HomepageUrl);
    DbRootPassword = ini.ReadString("Settings", "DbRootPassword", DbRootPassword);
    UpdatePublicKey = ini.ReadString("Settings", "UpdatePublicKey", UpdatePublicKey);
    DbName = ini.ReadString("Settings", "DbName", DbName);
    DbDataFile = ini.ReadString("Settings", "DbDataFile", DbDataFile);
    DbLogFile = ini.ReadString("Settings", "DbLogFile", DbLogFile);
    DbLoginName = ini.ReadString("Settings", "DbLoginName", DbLoginName);
    DbUserName = ini.ReadString("Settings", "DbUserName", DbUserName);
    DbLoginPassword = ini.ReadString("Settings", "DbLoginPassword", DbLoginPassword);
}

// The text includes the passwords as they are, so it belongs in the file and not in a log.
// SourceFile is not written, as it describes where settings came from.
std::string Settings::FileText() const {
    std::string text = "[Settings]\r\n";
    const std::pair<const char*, const std::string*> values[] = {
        {"UpdateBaseUrl", &UpdateBaseUrl}, {"HomepageUrl", &HomepageUrl},   {"UpdatePublicKey", &UpdatePublicKey},
        {"DbRootPassword", &DbRootPassword}, {"DbName", &DbName},           {"DbDataFile", &DbDataFile},
        {"DbLogFile", &DbLogFile},         {"DbLoginName", &DbLoginName},   {"DbUserName", &DbUserName},
        {"DbLoginPassword", &DbLoginPassword}};
    for (const auto& [name, value] : values) {
        // An empty value is left out, so whoever reads the file keeps their own build's value for
        // it.
        if (!value->empty()) text += std::string(name) + "=" + *value + "\r\n";
    }
    return text;
}

std::string Settings::UpdateServerProblem() const {
    // An offline bundle's folder stands in for the server: the setup installs from it with no network.
    if (!UpdateBaseUrl.empty() && (!UrlOrigin(UpdateBaseUrl).empty() || LocalSourceFolder(UpdateBaseUrl))) return "";
    const std::string what = UpdateBaseUrl.empty() ? "설정되지 않았습니다" : "올바른 http 주소나 폴더가 아닙니다(" + UpdateBaseUrl + ")";
    return FormatText("업데이트 서버 주소(UpdateBaseUrl)가 %s.\r설정 파일 %s의 [Settings] 섹션에 지정하십시오.",
                      {what, FileForMessages()});
}

// An unset key passes, since it means downloads are not verified. Otherwise the text must decode
// first, and only then is the decoded key itself examined.
std::string Settings::UpdateKeyProblem() const {
    if (UpdatePublicKey.empty()) return "";
    const std::optional<std::string> der = PublicKeyFromSetting(UpdatePublicKey);
    if (!der) {
        return FormatText("제작사 공개 키(UpdatePublicKey)가 base64로 적은 공개 키가 아닙니다.\r설정 파일 %s의 [Settings] 섹션을 고치십시오.",
                          {FileForMessages()});
    }
    // A value that decodes but holds no usable key would later blame the server for every download.
    if (const std::string problem = PublicKeyProblem(*der); !problem.empty()) {
        return FormatText("제작사 공개 키(UpdatePublicKey)를 쓸 수 없습니다: %s.\r설정 파일 %s의 [Settings] 섹션을 고치십시오.",
                          {problem, FileForMessages()});
    }
    return "";
}

std::string Settings::StoreDatabaseProblem() const {
    const std::string file = FileForMessages();
    // The file name check below picks entries 1 and 2 by position, so DbDataFile and DbLogFile
    // must keep those places.
    const std::pair<const char*, const std::string*> names[] = {
        {"DbName", &DbName},           {"DbDataFile", &DbDataFile}, {"DbLogFile", &DbLogFile},
        {"DbLoginName", &DbLoginName}, {"DbUserName", &DbUserName}, {"DbLoginPassword", &DbLoginPassword}};
    for (const auto& [name, value] : names) {
        // Empty values are reported before any bad file name, first in table order. Only the
        // setting's name goes into the message, which keeps the password out of it.
        if (value->empty()) {
            return FormatText("설정 %s이(가) 비어 있습니다.\r설정 파일 %s의 [Settings] 섹션에 지정하십시오.", {name, file});
        }
    }
    // The two file names are joined to the data folder: nothing but a plain name may stand there.
    for (const auto& [name, value] : {names[1], names[2]}) {
        // Separators are tested on their own as well, so "data\store.mdf" is refused because of
        // its backslash.
        if (!SafeLocalFileName(*value) || value->find_first_of("/\\") != std::string::npos) {
            return FormatText("설정 %s(%s)은(는) 폴더 없는 파일 이름이어야 합니다.\r설정 파일 %s의 [Settings] 섹션을 고치십시오.",
                              {name, *value, file});
        }
    }
    return "";
}

// The name is appended directly, which relies on ExtractFilePath keeping the final separator.
std::string Settings::DefaultFile(Platform& os) { return ExtractFilePath(os.ProgramPath()) + kSettingsFileName; }

std::string Settings::FileForMessages() const { return SourceFile.empty() ? kSettingsFileName : SourceFile; }

std::string Settings::CommonFolderUrl() const { return WithoutTrailingSlash(UpdateBaseUrl) + "/FTP/Update/Common/Setup/"; }

// The base address is joined outside FormatText, so a percent sign in it is not taken for a
// placeholder.
std::string Settings::ProductFolderUrl() const {
    return WithoutTrailingSlash(UpdateBaseUrl) + FormatText("/FTP/Update/%s/Setup/", {kProductFolderName});
}

}  // namespace talvona
