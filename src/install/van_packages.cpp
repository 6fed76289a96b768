// Package names and each operator's folders and virtual-terminal setup programs.
#include "install/van.h"

#include "product/van_tables.h"
#include "services/http_download.h"
#include "base/text.h"

namespace talvona {

// Decides an operator's package names, target folders and virtual-terminal programs from its
// ordinal and the configured lists. A package name is built here and can then be checked by
// SafeVanPackageName before it is used in a download or a path. Folders come back with a trailing
// backslash, provided installFolder has one, so callers append file names directly.
std::string GetVanPackageName(const std::string& shortName, bool vcat, const std::vector<std::string>& vanList,
                              const std::vector<std::string>& vanFile) {
    std::string base = shortName;
    // The two lists are parallel, so lists of unequal size are ignored. With "ABC" paired with
    // "ABC2" the result is "ABC2.7z", but "ABC_VCat.7z" for the virtual terminal. The first match
    // ends the search even if its file name is empty.
    if (!vcat && vanList.size() == vanFile.size()) {
        for (size_t i = 0; i < vanList.size(); ++i) {
            if (!EqualsNoCase(vanList[i], shortName)) continue;
            if (!vanFile[i].empty()) base = vanFile[i];
            break;
        }
    }
    return FormatText("%s%s%s", {base, vcat ? "_VCat" : "", ".7z"});
}

bool SafeVanPackageName(const std::string& packageName) {
    // One name only: the download would otherwise reach another server folder and the record would
    // name a path.
    if (packageName.find_first_of("/\\") != std::string::npos) return false;
    // An empty base gives ".7z", which is 3 characters long and refused here.
    if (packageName.size() <= 3 || !SafeLocalFileName(packageName)) return false;
    // Windows drops trailing blanks and dots, so such a name would reach a different file.
    return packageName.back() != ' ' && packageName.back() != '.';
}

std::string VanModuleFolder(int vanOrdinal, const std::string& installFolder) {
    if (vanOrdinal == static_cast<int>(TVanType::vanJTNET)) return installFolder + "DLL" + "\\";
    return installFolder;
}

std::string VanVCatFolder(int vanOrdinal, const std::string& installFolder) {
    if (vanOrdinal == static_cast<int>(TVanType::vanKOVAN)) return "C:\\KOVAN\\";
    return installFolder;
}

// Programs run in row order and a failed one stops the rest. The switches end in a blank, and an
// .msi row holds msiexec's switches.
std::vector<VCatProgram> VanVCatPrograms(int vanOrdinal) {
    switch (static_cast<TVanType>(vanOrdinal)) {
        case TVanType::vanJTNET: return {{"tPayDaemon.exe", "/SILENT ", false, true}};
        case TVanType::vanKCP: return {{"NHNKCPSecurePOS.exe", "/SILENT ", false, true}};
        case TVanType::vanKFTC: return {{"KFTCOneCAP_Setup.exe", "", true, false}};
        case TVanType::vanKICC:
            return {{"EasyCard2.exe", "/S ", false, true}, {"EzMSR2.exe", "/S ", false, true, true, true}};
        case TVanType::vanKIS: return {{"KisAgent_Setup.exe", "/s ", true, true}};
        case TVanType::vanKOCES: return {{"KocesICPosUp.exe", "", true, true}};
        case TVanType::vanKOVAN: return {{"AutoUpdate.exe", "", false, false, false}};
        case TVanType::vanKSNET: return {{"KSCAT_Setup.msi", "/quiet /norestart ", true, true}};
        case TVanType::vanNICE: return {{"NVCATsetup.exe", "/SILENT ", false, true}};
        case TVanType::vanSmartro: return {{"smartrovcatsetup.exe", "/SILENT ", false, true}};
        default: return {};  // Daou, FDK and SPC run no program of their own
    }
}

}  // namespace talvona
