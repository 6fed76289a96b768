// The files of the installed VAN module, as its record lists them: each is unregistered when it is a
// control, deleted from the system folder and from the install folder, and only a single safe file name
// of ours is ever touched.
#include <algorithm>

#include "uninstall/uninstaller.h"
#include "install/van.h"
#include "services/ini_file.h"
#include "services/store_files.h"
#include "base/path_rules.h"
#include "base/text.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

constexpr const char* kStep = "Uninstall";


}  // namespace

std::optional<std::string> VanRecordEntryName(const std::string& line, const std::string& systemFolder) {
    std::string name = line;
    const std::string prefix = IncludeBackslash(systemFolder);
    if (!prefix.empty() && name.size() > prefix.size() && EqualsNoCase(name.substr(0, prefix.size()), prefix)) {
        name = name.substr(prefix.size());
    }
    if (!SingleSafeFileName(name)) return std::nullopt;
    return name;
}

std::optional<FileEntry> Uninstaller::UninstallEntryOf(const std::string& path) {
    const std::vector<FileEntry> found = Os().FindFiles(path);
    if (found.size() != 1 || !EqualsNoCase(found[0].name, ExtractFileName(path))) return std::nullopt;
    return found[0];
}

void Uninstaller::UnregisterControl(const std::string& folder, const std::string& name) {
    ExecuteProgram(kStep, SystemProgramPath("regsvr32.exe"), FormatText("/u /s \"%s%s\"", {folder, name}), "", false,
                   true);
}

bool Uninstaller::RemoveVanFiles(std::vector<std::string>& pending, bool vanOnly) {
    const std::string record = SystemFolder + kVanRecordName;
    if (!Os().FileExists(record)) return true;
    const std::optional<std::string> bytes = Os().ReadFileBytes(record);
    if (!bytes) return true;
    std::vector<std::string> lines;
    for (const std::string& rawLine : SplitLines(DecodeWindowsText(Os(), *bytes))) {
        if (const std::string line = Trim(rawLine); !line.empty()) lines.push_back(line);
    }
    // A record says where its files went in the install folder by their full paths; an older one lists
    // only names, which its setup unpacked into the system folder and the install folder alike.
    const bool placementsRecorded =
        std::any_of(lines.begin(), lines.end(), [this](const std::string& line) { return VanPlacementLine(line); });
    std::vector<std::string> kept;  // the section lines and the entries whose files stay
    bool anyLeft = false;
    for (const std::string& line : lines) {
        if (line[0] == '[') {
            kept.push_back(line);
            continue;
        }
        if (VanPlacementLine(line)) {
            RemovePlacedVanFile(line);
            continue;
        }
        const std::optional<std::string> name = VanRecordEntryName(line, SystemFolder);
        if (!name) {
            WriteLog(kStep, FormatText("VAN 목록의 '%s' 항목은 파일 이름이 아니어서 지우지 않았습니다.", {line}), true);
            continue;
        }
        if (!RemoveVanFile(*name, pending, !placementsRecorded)) {
            kept.push_back(*name);
            anyLeft = true;
        }
    }
    if (vanOnly && anyLeft) {
        // The files left in use stay recorded, so that the next installation removes them after all.
        std::string text;
        for (const std::string& line : kept) text += line + "\r\n";
        Os().WriteFileBytes(record, Os().ToAnsi(text));
        return false;
    }
    Os().DeleteFile(record);
    return !anyLeft;
}

bool Uninstaller::RemoveVanFile(const std::string& name, std::vector<std::string>& pending, bool alsoInstallFolder) {
    const std::string systemPath = SystemFolder + name;
    const std::optional<FileEntry> entry = UninstallEntryOf(systemPath);
    // A folder of the package stays in place; a link could lead anywhere, and Windows' own files are not ours.
    if (entry && entry->reparsePoint) {
        WriteLog(kStep, FormatText("'%s'은(는) 연결 지점이어서 지우지 않았습니다.", {systemPath}), true);
        return true;
    }
    if (entry && !entry->directory) {
        if (Os().IsProtectedFile(systemPath)) {
            WriteLog(kStep, FormatText("'%s'은(는) Windows 보호 파일이어서 지우지 않았습니다.", {systemPath}), true);
            return true;
        }
        if (LowerAscii(name).find(".ocx") != std::string::npos) UnregisterControl(SystemFolder, name);
        if (!Os().DeleteFile(systemPath)) {
            pending.push_back(systemPath);
            if (alsoInstallFolder) RemoveVanFileFromInstallFolder(name);
            return false;
        }
    }
    if (alsoInstallFolder) RemoveVanFileFromInstallFolder(name);
    return true;
}

void Uninstaller::RemoveVanFileFromInstallFolder(const std::string& name) {
    if (installFolder_.empty()) return;
    DeleteVanFileInInstallFolder(IncludeBackslash(installFolder_) + name);
}

bool Uninstaller::VanPlacementLine(const std::string& line) {
    const bool fullPath = (line.size() > 2 && line[1] == ':') || line.rfind("\\\\", 0) == 0;
    return fullPath && !FolderWithin(ExtractFilePath(line), SystemFolder);
}

void Uninstaller::RemovePlacedVanFile(const std::string& path) {
    // The full form sweeps the install folder itself.
    if (installFolder_.empty()) return;
    if (!RecordedPathWithin(path, IncludeBackslash(installFolder_))) {
        WriteLog(kStep, FormatText("VAN 목록의 '%s' 항목은 설치 폴더의 파일이 아니어서 지우지 않았습니다.", {path}), true);
        return;
    }
    DeleteVanFileInInstallFolder(path);
}

void Uninstaller::DeleteVanFileInInstallFolder(const std::string& path) {
    if (StoreFileName(ExtractFileName(path))) {
        WriteLog(kStep, FormatText("VAN 목록의 '%s'은(는) 매장 파일이어서 지우지 않았습니다.", {path}), false);
        return;
    }
    // A junction at any level would lead the deletion out of the install folder.
    if (Os().ReachedThroughLink(path)) {
        WriteLog(kStep, FormatText("'%s'은(는) 연결 지점을 거치는 경로여서 지우지 않았습니다.", {path}), true);
        return;
    }
    const std::optional<FileEntry> entry = UninstallEntryOf(path);
    if (entry && !entry->directory && !entry->reparsePoint) Os().DeleteFile(path);
}

}  // namespace talvona
