// The files of the installed VAN module, as its record lists them: each is unregistered when it is a
// control, deleted from the system folder and from the install folder, and only a single safe file name
// of ours is ever touched.
#include <algorithm>

#include "app/main_form.h"
#include "install/van.h"
#include "services/ini_file.h"
#include "services/text.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

constexpr const char* kStep = "Uninstall";

bool ReservedDeviceName(const std::string& name) {
    const std::string base = UpperAscii(name.substr(0, name.find('.')));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices), [&](const char* d) { return base == d; })) return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '0' &&
           base[3] <= '9';
}

}  // namespace

bool SingleSafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return false;
    }
    // Windows drops a trailing dot or blank, so "KIS.dll." would reach another file than it names.
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return false;
    return !ReservedDeviceName(name);
}

std::optional<std::string> VanRecordEntryName(const std::string& line, const std::string& systemFolder) {
    std::string name = line;
    const std::string prefix = IncludeBackslash(systemFolder);
    if (!prefix.empty() && name.size() > prefix.size() && EqualsNoCase(name.substr(0, prefix.size()), prefix)) {
        name = name.substr(prefix.size());
    }
    if (!SingleSafeFileName(name)) return std::nullopt;
    return name;
}

std::optional<FileEntry> TSetupMainForm::UninstallEntryOf(const std::string& path) {
    const std::vector<FileEntry> found = Os().FindFiles(path);
    if (found.size() != 1 || !EqualsNoCase(found[0].name, ExtractFileName(path))) return std::nullopt;
    return found[0];
}

void TSetupMainForm::UnregisterControl(const std::string& folder, const std::string& name) {
    ExecuteProgram(kStep, SystemProgramPath("regsvr32.exe"), FormatText("/u /s \"%s%s\"", {folder, name}), "", false,
                   true);
}

bool TSetupMainForm::RemoveVanFiles(std::vector<std::string>& pending, bool vanOnly) {
    const std::string record = SystemFolder + kVanRecordName;
    if (!Os().FileExists(record)) return true;
    const std::optional<std::string> bytes = Os().ReadFileBytes(record);
    if (!bytes) return true;
    std::vector<std::string> kept;  // the section lines and the entries whose files stay
    bool anyLeft = false;
    for (const std::string& rawLine : SplitLines(DecodeWindowsText(Os(), *bytes))) {
        const std::string line = Trim(rawLine);
        if (line.empty()) continue;
        if (line[0] == '[') {
            kept.push_back(line);
            continue;
        }
        const std::optional<std::string> name = VanRecordEntryName(line, SystemFolder);
        if (!name) {
            WriteLog(kStep, FormatText("VAN 목록의 '%s' 항목은 파일 이름이 아니어서 지우지 않았습니다.", {line}), true);
            continue;
        }
        if (!RemoveVanFile(*name, pending)) {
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

bool TSetupMainForm::RemoveVanFile(const std::string& name, std::vector<std::string>& pending) {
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
            RemoveVanFileFromInstallFolder(name);
            return false;
        }
    }
    RemoveVanFileFromInstallFolder(name);
    return true;
}

void TSetupMainForm::RemoveVanFileFromInstallFolder(const std::string& name) {
    if (SetupFolderEdit.Text.empty()) return;
    const std::string path = IncludeBackslash(SetupFolderEdit.Text) + name;
    const std::optional<FileEntry> entry = UninstallEntryOf(path);
    if (entry && !entry->directory && !entry->reparsePoint) Os().DeleteFile(path);
}

}  // namespace talvona
