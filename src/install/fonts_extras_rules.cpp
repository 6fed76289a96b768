// The fonts and extras steps' tables and version rules.
#include "install/fonts_extras.h"

#include "base/text.h"

namespace talvona {

// Built on the first call and shared afterwards. The font file names here must be lower case,
// because FontRegistered lower-cases only the registry data.
const std::vector<FontRow>& FontRows() {
    static const std::vector<FontRow> rows = {
        {"malgun.ttf", "VistaFont_KOR.exe", ""},
        {"hmfmmuex.ttc", "hmfmmuex.ttc", "휴먼모음T & 휴먼엑스포 (TrueType)"},
    };
    return rows;
}

bool FontRegistered(const std::vector<std::string>& fontKeyData, const std::string& fontFile) {
    for (const std::string& data : fontKeyData) {
        // The whole data must match: "MALGUN.TTF" does, a full path to the file does not.
        if (LowerAscii(data) == fontFile) return true;
    }
    return false;
}

bool ThemesWanted(int32_t major, int32_t minor, bool server) { return major == 5 && minor == 1 && !server; }

std::string RuntimeDllFolder(int32_t major, int32_t minor, const std::string& windowsFolder,
                             const std::string& systemFolder) {
    // Version 10.0 passes by its major number and 6.1 by the first test; 6.0, 6.2 and 6.3 get the
    // system folder.
    return (major == 6 && minor == 1) || major > 6 ? windowsFolder : systemFolder;
}

std::string ThemesUnpackParameters(const std::string& themesFolder, const std::string& sourceFolder,
                                   const std::string& archive) {
    return FormatText("x -y -o\"%s%s\" \"%s%s\"", {themesFolder, "", sourceFolder, archive});
}

bool RegistryFileToImport(const std::string& fileName) {
    const std::string extension = ".reg";
    // The size test keeps the subtraction below from wrapping around and asks for a name before
    // the extension.
    if (fileName.empty() || fileName[0] == '.' || fileName.size() <= extension.size()) return false;
    return LowerAscii(fileName.substr(fileName.size() - extension.size())) == extension;
}

const std::vector<DwordSetting>& TcpIpSettings() {
    // The last port, 0xFFFE, is 65534.
    static const std::vector<DwordSetting> settings = {
        {"MaxFreeTcbs", 2000},
        {"MaxHashTableSize", 2048},
        {"MaxUserPort", 0xFFFE},
        {"TcpTimedWaitDelay", 30},
    };
    return settings;
}

}  // namespace talvona
