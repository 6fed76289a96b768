// The rules of the fonts and extras steps that need no PC: which fonts are there, which extras a
// Windows version gets and where, which registry files are imported, and the values written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvona {

// A font the programs draw with: the file its value under the Fonts key names (lower case), the file
// fetched from the common folder when it is missing, and the value name the setup registers it under
// (empty when the fetched file is the font's own installer, which registers it).
struct FontRow {
    const char* fontFile;
    const char* serverFile;
    const char* valueName;
};
// Malgun Gothic (through its installer), then the Human collection (copied and registered).
const std::vector<FontRow>& FontRows();

// Whether the Fonts key's value data name a font file: equal once the data are lower-cased.
bool FontRegistered(const std::vector<std::string>& fontKeyData, const std::string& fontFile);

// Whether the Windows themes are installed: Windows XP (5.1), not a server edition.
bool ThemesWanted(int32_t major, int32_t minor, bool server);

// The folder that gets the Visual C++ 7.1 runtime: the Windows folder on 6.1 and on every Windows above
// major version 6, the system folder on the rest (XP, Vista, 8, 8.1). Both folders end with a backslash.
std::string RuntimeDllFolder(int32_t major, int32_t minor, const std::string& windowsFolder,
                             const std::string& systemFolder);
// The runtime's files, fetched from the common folder.
inline constexpr const char* kRuntimeDlls[] = {"MSVCP71.dll", "MSVCR71.dll"};

// The remote-support control and its information file, and the folder of the Windows folder they go to.
inline constexpr const char* kRemoteSupportControl = "ezHelpClientCotrol.ocx";
inline constexpr const char* kRemoteSupportInformation = "ezHelpClient.inf";
inline constexpr const char* kRemoteSupportFolder = "Downloaded Program Files";

// 7za's parameters that unpack an archive of the source folder (ending with a backslash) into a folder
// (without one, so that no backslash stands before the closing quote).
std::string ThemesUnpackParameters(const std::string& themesFolder, const std::string& sourceFolder,
                                   const std::string& archive);

// Whether a file the program files step placed is a registry file to import: its extension is ".reg"
// (in any case) and nothing longer, and its name neither is empty nor begins with ".".
bool RegistryFileToImport(const std::string& fileName);

// A 32-bit value written under an existing key.
struct DwordSetting {
    const char* name;
    uint32_t data;
};
// The TCP/IP parameters, in the order they are written.
const std::vector<DwordSetting>& TcpIpSettings();

}  // namespace talvona
