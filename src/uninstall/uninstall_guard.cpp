// Which folder an uninstall may sweep: only one that is ours, and never a drive root or a folder that
// is, holds or lies inside one of Windows' own.
#include "uninstall/uninstall_guard.h"

#include "app/main_form.h"
#include "product/product.h"
#include "product/registration.h"
#include "services/canonical_folder.h"
#include "base/text.h"

namespace talvona {
namespace {

// A folder for which no root is found counts as a root, so doubt ends in refusal.
bool IsRoot(const std::string& folder) {
    const std::string root = FreeSpaceRoot(folder);
    return root.empty() || EqualsNoCase(IncludeBackslash(root), IncludeBackslash(folder));
}

// The default installation lies below "<Program Files>\Talvona\"; nothing else in Program Files is ours.
bool InOurProgramFilesPlace(const std::string& folder, const std::vector<std::string>& programFilesFolders) {
    for (const std::string& programFiles : programFilesFolders) {
        const std::string place = IncludeBackslash(programFiles) + "Talvona\\";
        // FolderWithin is also true for equal folders, hence the second test: "C:\Program
        // Files\Talvona\Velmora\" passes, "C:\Program Files\Talvona\" itself does not.
        if (FolderWithin(folder, place) && !EqualsNoCase(IncludeBackslash(folder), place)) return true;
    }
    return false;
}

}  // namespace

// Looks downwards only: true when a system folder is this folder or lies below it.
// RemoveEmptiedFolders climbs until this turns true, so roots must count too.
bool FolderHoldsSystemFolder(const std::string& folder, const std::vector<std::string>& systemFolders) {
    if (IsRoot(folder)) return true;
    for (const std::string& system : systemFolders) {
        if (!system.empty() && FolderWithin(system, folder)) return true;
    }
    return false;
}

// Adds the other direction, a folder inside a system folder. The exception for our place in
// Program Files comes after the first check and cannot lift it.
bool UnsweepableFolder(const std::string& folder, const std::vector<std::string>& systemFolders,
                       const std::vector<std::string>& programFilesFolders) {
    if (FolderHoldsSystemFolder(folder, systemFolders)) return true;
    for (const std::string& system : systemFolders) {
        if (!system.empty() && FolderWithin(folder, system) && !InOurProgramFilesPlace(folder, programFilesFolders)) {
            return true;
        }
    }
    return false;
}

// The order of the tests decides the verdict. The folder must already end with a backslash,
// because only the recorded one gets it added before the comparison.
UninstallFolderVerdict JudgeUninstallFolder(const UninstallFolderFacts& facts) {
    if (facts.folder.empty()) return UninstallFolderVerdict::NoFolder;
    // Comes before the ownership test, so a folder reached through a link is refused even when it
    // holds our programs.
    if (facts.throughLink) return UninstallFolderVerdict::SystemFolder;
    const bool ours = facts.holdsOurPrograms ||
                      (!facts.recordedFolder.empty() && EqualsNoCase(IncludeBackslash(facts.recordedFolder), facts.folder));
    const bool unsweepable = UnsweepableFolder(facts.folder, facts.systemFolders, facts.programFilesFolders);
    if (!ours) return unsweepable ? UninstallFolderVerdict::SystemFolder : UninstallFolderVerdict::NotOurs;
    // Both verdicts let Run go on, but only Ours lets it delete the install folder's files.
    return unsweepable ? UninstallFolderVerdict::OursInSystemPlace : UninstallFolderVerdict::Ours;
}

std::vector<std::string> UninstallSystemFolders(Platform& os) {
    std::vector<std::string> folders;
    for (SpecialFolder special : {SpecialFolder::Windows, SpecialFolder::SystemX86, SpecialFolder::ProgramFiles,
                                  SpecialFolder::ProgramFilesNative, SpecialFolder::CommonAppData,
                                  SpecialFolder::Profiles, SpecialFolder::Profile}) {
        const std::string folder = os.GetSpecialFolder(special);
        // A folder that has no canonical form is kept as given, so it stays guarded instead of
        // dropping out of the list.
        if (!folder.empty()) folders.push_back(CanonicalFolder(os, folder).value_or(IncludeBackslash(folder)));
    }
    return folders;
}

UninstallFolderCheck CheckUninstallFolder(Platform& os, const std::string& folderGiven) {
    UninstallFolderFacts facts;
    const std::optional<std::string> canonical = folderGiven.empty() ? std::nullopt : CanonicalFolder(os, folderGiven);
    // A folder that does not resolve or does not exist leaves the fact empty, which is judged as
    // NoFolder.
    if (canonical && os.DirectoryExists(*canonical)) facts.folder = *canonical;
    facts.systemFolders = UninstallSystemFolders(os);
    for (SpecialFolder special : {SpecialFolder::ProgramFiles, SpecialFolder::ProgramFilesNative}) {
        const std::string folder = os.GetSpecialFolder(special);
        if (!folder.empty()) facts.programFilesFolders.push_back(CanonicalFolder(os, folder).value_or(IncludeBackslash(folder)));
    }
    if (const std::optional<RegValue> recorded = os.ReadValue({RegRoot::LocalMachine, kProductKey}, "ZentraVelmoraPath");
        recorded && !recorded->text.empty()) {
        // An unresolvable record becomes empty and then proves nothing about ownership.
        facts.recordedFolder = CanonicalFolder(os, recorded->text).value_or("");
    }
    if (!facts.folder.empty()) {
        facts.throughLink = os.ReachedThroughLink(facts.folder);
        // Either program is enough, so a folder missing one of them is still recognised without
        // the registry value.
        facts.holdsOurPrograms = os.FileExists(facts.folder + "Velmora.exe") || os.FileExists(facts.folder + "VelmoraPOS.exe");
    }
    return {JudgeUninstallFolder(facts), facts.folder};
}

std::string UninstallRefusal(UninstallFolderVerdict verdict) {
    switch (verdict) {
        case UninstallFolderVerdict::NoFolder:
        case UninstallFolderVerdict::NotOurs:
            return FormatText("%s 설치 폴더를 지정하지 않아 설치를 제거할 수 없습니다.", {kProductName});
        case UninstallFolderVerdict::SystemFolder:
            return FormatText("%s 프로그램이 시스템 폴더에 설치되어 있어 제거할 수 없습니다.", {kProductName});
        // Not refused: Run still removes the shortcuts, registry values and uninstall entry, then
        // tells the user to delete the folder's files by hand.
        case UninstallFolderVerdict::OursInSystemPlace:
        case UninstallFolderVerdict::Ours:
            break;
    }
    return "";
}

std::string UninstallFolderRefusal(Platform& os, const std::string& folder) {
    return UninstallRefusal(CheckUninstallFolder(os, folder).verdict);
}

}  // namespace talvona
