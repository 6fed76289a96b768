#include "app/settings.h"

#include "app/product.h"

#include "build_settings.h"
#include "services/ini_file.h"
#include "services/text.h"

namespace talvona {
namespace {

std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

Settings Settings::Load(Platform& os, const std::string& settingsFile) {
    Settings s{TALVONA_UPDATE_BASE_URL, TALVONA_HOMEPAGE_URL, TALVONA_DB_ROOT_PASSWORD};
    if (settingsFile.empty() || !os.FileExists(settingsFile)) return s;
    if (std::optional<IniFile> ini = IniFile::Load(os, settingsFile)) s.Apply(*ini);
    return s;
}

void Settings::Apply(const IniFile& ini) {
    UpdateBaseUrl = ini.ReadString("Settings", "UpdateBaseUrl", UpdateBaseUrl);
    HomepageUrl = ini.ReadString("Settings", "HomepageUrl", HomepageUrl);
    DbRootPassword = ini.ReadString("Settings", "DbRootPassword", DbRootPassword);
}

std::string Settings::DefaultFile(Platform& os) { return ExtractFilePath(os.ProgramPath()) + "TalvonaSetup.settings"; }

std::string Settings::CommonFolderUrl() const { return WithoutTrailingSlash(UpdateBaseUrl) + "/FTP/Update/Common/Setup/"; }

std::string Settings::ProductFolderUrl() const {
    return WithoutTrailingSlash(UpdateBaseUrl) + FormatText("/FTP/Update/%s/Setup/", {kProductFolderName});
}

}  // namespace talvona
