// The uninstall entry's command line, Config.ini's defaults and dealer entry, and the installation's links.
#include "product/registration.h"

#include "product/product.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kNamePlaceholder = "이름";
constexpr const char* kPhonePlaceholder = "전화";

std::string DealerField(const std::string& text, const char* placeholder) {
    if (text == placeholder || Trim(text).empty()) return "";
    std::string field = text;
    for (char& c : field) {
        // "|" parts the phone from the name when the entry is read back; a line break would end the entry.
        if (c == '|') c = '/';
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return field;
}

}  // namespace

std::string DealerName(const std::string& nameEdit) { return DealerField(nameEdit, kNamePlaceholder); }

std::string DealerPhone(const std::string& phoneEdit) { return DealerField(phoneEdit, kPhonePlaceholder); }

std::string RemovalArguments(const std::string& installFolder) { return "/uninstall \"" + installFolder + "\""; }

std::string UninstallCommandLine(const std::string& setupCopy, const std::string& installFolder) {
    return "\"" + setupCopy + "\" " + RemovalArguments(installFolder) + " " + kProductFolderName;
}

const std::vector<ConfigDefault>& ConfigDefaults() {
    static const std::vector<ConfigDefault> defaults = {
        {"공통", "매장코드", "0001"},
        {"POS", "POS_IP", "127.0.0.1"},
        {"MAIN", "OKCASHBAG", "0"},
        {"FTP", "UPDATE", "1"},
    };
    return defaults;
}

std::optional<std::string> DealerEntry(const std::string& nameEdit, const std::string& phoneEdit) {
    const std::string name = DealerName(nameEdit);
    const std::string phone = DealerPhone(phoneEdit);
    if (name.empty() && phone.empty()) return std::nullopt;
    return name.empty() ? phone : phone + "|" + name;
}

std::vector<ShortcutRequest> InstallShortcuts(const std::string& installFolder, const std::string& setupCopy) {
    const std::string product = kProductName;
    return {
        {installFolder + "Velmora.exe", "", product + " 관리", true, true},
        {installFolder + "VelmoraPOS.exe", "", product + " POS", true, true},
        {setupCopy, RemovalArguments(installFolder), product + " 제거", false, true},
    };
}

}  // namespace talvona
