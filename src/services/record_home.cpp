#include "services/record_home.h"

#include <cstdio>
#include <vector>

#include "services/install_record.h"
#include "base/text.h"

namespace talvona {
namespace {

// The longest part of the folder's own name kept in the home's name, so the aside copies stay far from
// the path limit.
constexpr size_t kNameChars = 40;

std::string PathHash(const std::string& folder) {
    // FNV-1a over the lower-case path: the name only has to keep folders apart, the owner check guards it.
    uint32_t hash = 2166136261u;
    for (const unsigned char c : LowerAscii(IncludeBackslash(folder))) {
        hash ^= c;
        hash *= 16777619u;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

std::string HomeName(const std::string& folder) {
    std::string name = ExtractFileName(ExcludeBackslash(folder));
    if (name.find(':') != std::string::npos) name.clear();  // a drive's root has no name of its own
    // Cut on a character boundary: the name is UTF-8.
    if (name.size() > kNameChars) {
        size_t cut = kNameChars;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name.empty() ? PathHash(folder) : name + "-" + PathHash(folder);
}

std::string RecordsFolder(Platform& os) {
    return IncludeBackslash(os.GetSpecialFolder(SpecialFolder::CommonAppData)) + kSetupDataFolderName + "\\" +
           kRecordsFolderName + "\\";
}

// The home's levels below the all-users application data folder, outermost first, without backslash.
std::vector<std::string> HomeLevels(Platform& os, const RecordHome& home) {
    const std::string root = IncludeBackslash(os.GetSpecialFolder(SpecialFolder::CommonAppData));
    std::vector<std::string> levels;
    for (size_t at = home.folder.find('\\', root.size()); at != std::string::npos; at = home.folder.find('\\', at + 1)) {
        levels.push_back(home.folder.substr(0, at));
    }
    return levels;
}

// Whether a level that exists is the administrators' own and reached through no link.
bool TrustedLevel(Platform& os, const std::string& level) {
    return !os.ReachedThroughLink(level) && os.OwnedByAdministrators(level);
}

std::string Untrusted(const std::string& path) {
    return FormatText("설치 기록 위치 '%s'은(는) 관리자 소유가 아니거나 다른 곳으로 이어져 있어 쓰지 않습니다.", {path});
}

}  // namespace

std::string RecordHome::RecordFile() const { return folder + kInstallRecordName; }
std::string RecordHome::AsideFolder() const { return folder + kAsideFolderName + "\\"; }

RecordHome RecordHomeOf(Platform& os, const std::string& folder) {
    return {RecordsFolder(os) + HomeName(folder) + "\\"};
}

bool PrepareRecordHome(Platform& os, const RecordHome& home, std::string& problem) {
    problem.clear();
    for (const std::string& level : HomeLevels(os, home)) {
        const bool exists = os.DirectoryExists(level);
        if (exists ? !TrustedLevel(os, level) : os.ReachedThroughLink(level)) {
            problem = Untrusted(level);
            return false;
        }
        if (exists) continue;
        if (!os.CreatePrivateDirectory(level)) {
            problem = FormatText("설치 기록 폴더 '%s'을(를) 만들 수 없습니다.\r", {level}) + os.SystemMessage(os.LastError());
            return false;
        }
    }
    return true;
}

bool TrustedRecord(Platform& os, const RecordHome& home, std::string& problem) {
    problem.clear();
    if (!os.FileExists(home.RecordFile())) return false;
    // The folders decide: only administrators can write in them, whoever of them made the file (Windows
    // may give a file an administrator's own account as owner, not the group).
    for (const std::string& level : HomeLevels(os, home)) {
        if (!TrustedLevel(os, level)) {
            problem = Untrusted(level);
            return false;
        }
    }
    if (os.ReachedThroughLink(home.RecordFile())) {
        problem = Untrusted(home.RecordFile());
        return false;
    }
    return true;
}

void RemoveRecordHome(Platform& os, const RecordHome& home) {
    if (os.ReachedThroughLink(ExcludeBackslash(home.folder))) return;
    const std::string aside = home.AsideFolder();
    for (const FileEntry& entry : os.FindFiles(aside + "*.*")) {
        if (!entry.directory && !entry.reparsePoint) os.DeleteFile(aside + entry.name);
    }
    if (os.DirectoryExists(ExcludeBackslash(aside))) os.RemoveDirectory(ExcludeBackslash(aside));
    if (os.FileExists(home.RecordFile())) os.DeleteFile(home.RecordFile());
    RemoveEmptyRecordHome(os, home);
}

void RemoveEmptyRecordHome(Platform& os, const RecordHome& home) {
    const std::vector<std::string> levels = HomeLevels(os, home);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (!os.DirectoryExists(*level) || os.ReachedThroughLink(*level) || !os.FindFiles(*level + "\\*.*").empty()) return;
        if (!os.RemoveDirectory(*level)) return;
    }
}

}  // namespace talvona
