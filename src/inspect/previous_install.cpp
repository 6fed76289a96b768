// The earlier installation: its folder, which programs are there, and which VAN operator it used.
#include "inspect/previous_install.h"

#include "product/product.h"
#include "product/van_tables.h"
#include "install/van.h"
#include "services/ini_file.h"
#include "base/text.h"

namespace talvona {


// The operator of the first section line of the installed-VAN record that names one exactly, or -1.
int FirstRecordedVan(const std::string& recordText) {
    // Only lines whose first character is '[' are looked at. A section that names no known
    // operator does not end the search, so a later section can still decide the result.
    for (const std::string& line : SplitLines(recordText)) {
        if (line.empty() || line[0] != '[') continue;
        std::string name;
        for (char c : line.substr(1)) {
            // Every ']' is dropped wherever it stands and any text after it stays in the name:
            // "[AB] x" is compared as "AB x".
            if (c != ']') name += c;
        }
        if (name.empty()) continue;
        for (int i = 0; i < kVanCount; ++i) {
            if (name == VanShortNames[static_cast<size_t>(i)]) return i;
        }
    }
    return -1;
}

PreviousInstall FindPreviousInstall(Platform& os, const std::string& systemFolder, const std::string& proposedFolder) {
    PreviousInstall found;
    std::string& folder = found.folder;
    folder = proposedFolder;
    if (os.KeyExists(kProductRegistryKey)) {
        const std::optional<RegValue> path = os.ReadValue(kProductRegistryKey, "ZentraVelmoraPath");
        // An existing product key overrides proposedFolder even when its path value is missing:
        // the folder then becomes empty and the default below applies.
        folder = path ? path->text : "";
    }
    if (folder.empty()) {
        folder = os.GetDriveType("D:\\") == DriveType::Fixed
                     ? "D:\\"
                     : IncludeBackslash(os.GetSpecialFolder(SpecialFolder::ProgramFiles));
        if (!folder.empty()) folder += "Talvona\\ZentraVelmora\\";
    }
    // A path from the registry or the caller may lack the backslash, and the program names are
    // appended directly.
    folder = IncludeBackslash(folder);
    found.backThere = os.FileExists(folder + "Velmora.exe");
    found.posThere = os.FileExists(folder + "VelmoraPOS.exe");

    const std::string record = systemFolder + kVanRecordName;
    // Without a record van stays -1, while the folder and the program flags already found are
    // still returned.
    if (!os.FileExists(record)) return found;
    const std::optional<std::string> bytes = os.ReadFileBytes(record);
    found.van = bytes ? FirstRecordedVan(DecodeWindowsText(os, *bytes)) : -1;
    return found;
}

}  // namespace talvona
