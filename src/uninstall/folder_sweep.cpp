// The sweep of the install folder: everything goes but a folder that holds a database, deletion never
// follows a junction or symbolic link, and files still in use are left for the clean-up batch.
#include "uninstall/uninstaller.h"
#include "product/product.h"
#include "base/text.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

// The store's own configuration (and the copy an unfinished installation left) stays for the next
// installation, which reads it back.
bool StoreConfigurationFile(const std::string& name) {
    return EqualsNoCase(name, kConfigFileName) || EqualsNoCase(name, kConfigBackupName);
}

bool DatabaseFileName(const std::string& name) {
    const std::string lower = LowerAscii(name);
    return lower.find(".mdf") != std::string::npos || lower.find(".ldf") != std::string::npos;
}

}  // namespace

bool Uninstaller::HoldsDatabase(const std::string& folder) {
    // The local engine keeps its databases in install folder + "Data\MariaDB", whatever their names.
    if (EqualsNoCase(ExtractFileName(ExcludeBackslash(folder)), "MariaDB")) return true;
    for (const FileEntry& entry : Os().FindFiles(IncludeBackslash(folder) + "*.*")) {
        if (entry.reparsePoint) continue;
        if (entry.directory ? HoldsDatabase(IncludeBackslash(folder) + entry.name) : DatabaseFileName(entry.name)) {
            return true;
        }
    }
    return false;
}

bool Uninstaller::DeleteFileOrLeave(const std::string& path, std::vector<std::string>& pending) {
    // The shell deletes a read-only file that DeleteFile refuses; a file is never a link it could follow.
    if (Os().DeleteFile(path) || Os().ShellDelete(path) == 0) return true;
    pending.push_back(path);
    return false;
}

void Uninstaller::DeleteTreeNoFollow(const std::string& folder, std::vector<std::string>& pending) {
    for (const FileEntry& entry : Os().FindFiles(IncludeBackslash(folder) + "*.*")) {
        const std::string path = IncludeBackslash(folder) + entry.name;
        if (entry.reparsePoint) {
            // The link itself goes; what it points to belongs to someone else.
            if (entry.directory) Os().RemoveDirectory(path); else Os().DeleteFile(path);
        } else if (entry.directory) {
            DeleteTreeNoFollow(path, pending);
        } else {
            DeleteFileOrLeave(path, pending);
        }
    }
    Os().RemoveDirectory(ExcludeBackslash(folder));
}

void Uninstaller::SweepInstallFolder(const std::string& folder, std::vector<std::string>& pending) {
    for (const FileEntry& entry : Os().FindFiles(folder + "*.*")) {
        if (entry.name.empty() || entry.name[0] == '.') continue;
        const std::string path = folder + entry.name;
        if (entry.reparsePoint) {
            if (entry.directory) Os().RemoveDirectory(path); else Os().DeleteFile(path);
        } else if (entry.directory) {
            if (!HoldsDatabase(path)) DeleteTreeNoFollow(path, pending);
        } else if (StoreConfigurationFile(entry.name)) {
            WriteLog("Uninstall", FormatText("매장 설정 파일을 남겨 둡니다: %s", {path}), false);
        } else {
            DeleteFileOrLeave(path, pending);
        }
    }
}

void Uninstaller::RemoveEmptiedFolders(const std::string& folder, const std::vector<std::string>& systemFolders) {
    // From the install folder upwards, each folder that is empty now; never a root or a system folder.
    for (std::string current = ExcludeBackslash(folder); !FolderHoldsSystemFolder(current, systemFolders);
         current = ExcludeBackslash(ExtractFilePath(current))) {
        if (!Os().RemoveDirectory(current)) break;
    }
}

}  // namespace talvona
