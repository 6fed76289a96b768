// Removal of an installation. The removal steps come with the uninstall mode; until then an
// uninstall run changes nothing on the PC, and the command line's folder is only checked.
#include <algorithm>

#include "app/main_form.h"
#include "app/product.h"
#include "services/text.h"

namespace talvona {

bool FolderWithin(const std::string& b, const std::string& a) {
    const std::string inner = LowerAscii(IncludeBackslash(b));
    const std::string outer = LowerAscii(IncludeBackslash(a));
    return !outer.empty() && inner.compare(0, outer.size(), outer) == 0;
}

std::string TSetupMainForm::UninstallFolderRefusal(const std::string& folder) {
    const std::optional<std::string> canonical = folder.empty() ? std::nullopt : CanonicalFolder(folder);
    if (!canonical || !Os().DirectoryExists(*canonical)) {
        return FormatText("%s 설치 폴더를 지정하지 않아 설치를 제거할 수 없습니다.", {kProductName});
    }
    // Never a drive root, and never a folder that is, holds or lies inside one of Windows' own.
    bool system = canonical->size() <= 3 || (canonical->rfind("\\\\", 0) == 0 &&
                                             std::count(canonical->begin(), canonical->end(), '\\') <= 4);
    for (const std::string& own : {WindowsFolder, SystemFolder, ProgramFilesFolder}) {
        if (own.empty()) continue;
        const std::string ownCanonical = CanonicalFolder(own).value_or(IncludeBackslash(own));
        if (FolderWithin(ownCanonical, *canonical)) system = true;
        // The program files folder holds the default installation below "Talvona\"; nothing else there is ours.
        const bool ourPlace = own == ProgramFilesFolder && FolderWithin(*canonical, ownCanonical + "Talvona\\") &&
                              !EqualsNoCase(*canonical, ownCanonical + "Talvona\\");
        if (FolderWithin(*canonical, ownCanonical) && !ourPlace) system = true;
    }
    return system ? FormatText("%s 프로그램이 시스템 폴더에 설치되어 있어 제거할 수 없습니다.", {kProductName}) : "";
}

void TSetupMainForm::Uninstall(bool /*vanOnly*/) {}

}  // namespace talvona
