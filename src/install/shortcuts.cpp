// Shell links of the installed programs: made on the common desktop and in the program group, found
// again by their target and removed with the program-group folders they leave empty.
#include "install/shortcuts.h"

#include "base/text.h"
#include "base/path_rules.h"

namespace talvona {
namespace {

// Creates, finds and deletes shell links through the platform object. Making a link fills one
// description of it and saves that on the desktop first, then in the program group, whose folder
// is created beforehand. Removal does not rely on the link's name: it searches the tree for a link
// with the wanted target, so a renamed or moved link is still found. Clearing empty folders
// depends on that link having been deleted first.
constexpr const char* kStep = "MakeLinkFile";

bool IsLinkFile(const std::string& name) {
    const std::string lower = LowerAscii(name);
    // The size test keeps the subtraction from wrapping on short names and rejects a bare ".lnk";
    // "A.LNK" has five characters and passes.
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".lnk") == 0;
}

}  // namespace

// The folder must end with a backslash, since the pattern and the names are appended directly; the
// recursive call adds one for each level.
std::string FindShortcut(Platform& os, const std::string& folder, const std::string& targetPath) {
    for (const FileEntry& entry : os.FindFiles(folder + "*.*")) {
        // Skipping names that start with a dot keeps "." and ".." from causing endless recursion.
        // Skipping reparse points keeps the search inside this tree.
        if (entry.name.empty() || entry.name[0] == '.' || entry.reparsePoint) continue;
        if (entry.directory) {
            const std::string found = FindShortcut(os, folder + entry.name + "\\", targetPath);
            if (!found.empty()) return found;
            continue;
        }
        if (!IsLinkFile(entry.name)) continue;
        const std::optional<ShellLink> link = os.LoadShellLink(folder + entry.name);
        // A link that cannot be loaded is passed over and the search goes on.
        if (link && EqualsNoCase(link->target, targetPath)) return folder + entry.name;
    }
    return "";
}

bool ShortcutMaker::SaveLink(const std::string& linkFile, const ShellLink& link) {
    if (Os().SaveShellLink(linkFile, link)) return true;
    // The error is taken before the log call, as later system calls could overwrite it.
    const uint32_t error = Os().LastError();
    WriteLog(kStep, FormatText("%s 바로가기를 저장하지 못했습니다.\r", {linkFile}) + Os().SystemMessage(error), true);
    return false;
}

bool ShortcutMaker::MakeLinkFile(const std::string& target, const std::string& arguments, const std::string& name,
                                 const std::string& group, bool desktop, bool programGroup) {
    // A program that is not on the disk counts as success, so its absence does not fail the
    // caller.
    if (!Os().FileExists(target)) return true;
    try {
        ShellLink link;
        link.target = target;
        link.arguments = arguments;
        link.workingFolder = ExcludeBackslash(ExtractFilePath(target));
        link.description = "젠트라 " + name + " 프로그램";
        link.iconFile = target;
        // A failed desktop link ends the work before the group is tried; a later group failure
        // leaves the desktop link in place.
        if (desktop && !SaveLink(IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::CommonDesktop)) + name + ".lnk", link)) {
            return false;
        }
        if (!programGroup) return true;
        const std::string folder = IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::CommonPrograms)) + group;
        if (!MakeFolder(kStep, folder, "프로그램 그룹")) return false;
        return SaveLink(IncludeBackslash(folder) + name + ".lnk", link);
    } catch (const std::exception& e) {
        WriteLog(kStep, e.what(), true);
        return false;
    }
}

void ShortcutMaker::RemoveShortcuts(const std::string& targetPath, bool desktop, bool programGroup) {
    if (desktop) {
        const std::string link = FindShortcut(Os(), IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::CommonDesktop)), targetPath);
        if (!link.empty()) Os().DeleteFile(link);
    }
    if (!programGroup) return;
    const std::string programs = IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::CommonPrograms));
    const std::string link = FindShortcut(Os(), programs, targetPath);
    // If no link was deleted, no folder has become empty through this call, so the climb is not
    // started.
    if (link.empty() || !Os().DeleteFile(link)) return;
    // The folders the link leaves empty go, from its own upwards, but never the programs folder itself.
    for (std::string folder = ExtractFilePath(link); folder.size() > programs.size() && FolderWithin(folder, programs);
         folder = ExtractFilePath(ExcludeBackslash(folder))) {
        // A folder that still has entries, or that cannot be deleted, ends the climb, because its
        // parents are then not empty either. For a link in programs\A\B\, B goes first, then A,
        // and the size test stops at programs.
        if (!Os().FindFiles(folder + "*.*").empty() || Os().ShellDelete(ExcludeBackslash(folder)) != 0) break;
    }
}

}  // namespace talvona
