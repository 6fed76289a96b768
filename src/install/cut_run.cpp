// The undo of a run that a power cut or a killed setup ended before its end mark, from its record lines.
#include "install/cut_run.h"

#include "app/product.h"
#include "install/fonts_extras.h"
#include "install/registration.h"
#include "install/van.h"
#include "platform/command_line.h"
#include "services/store_files.h"
#include "services/text.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

bool IsLink(const std::string& path) {
    const std::string lower = LowerAscii(path);
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".lnk") == 0;
}

// A plain path below folder, reached through no junction.
bool Below(Platform& os, const std::string& path, const std::string& folder) {
    return RecordedPathWithin(ExcludeBackslash(path), folder) && !os.ReachedThroughLink(ExcludeBackslash(path));
}

// A file the product places: in the folder (the store's own files never), or a link in the shared menus.
bool ProductFile(Platform& os, const CutRunPlaces& places, const std::string& path) {
    if (Below(os, path, places.folder)) {
        return !StoreDataPath(places.installFolder, path) && !StoreFileName(ExtractFileName(path));
    }
    return IsLink(path) && (Below(os, path, places.desktop) || Below(os, path, places.programs));
}

bool SharedFile(const CutRunPlaces& places, const std::string& path) {
    const std::string folder = ExtractFilePath(path), name = ExtractFileName(path);
    // Only a font the setup copies itself: one that comes by its own installer (Malgun Gothic) may be
    // Windows' own.
    for (const FontRow& row : FontRows()) {
        if (*row.valueName != '\0' && EqualsNoCase(folder, places.fonts) && EqualsNoCase(name, row.fontFile)) {
            return true;
        }
    }
    for (const char* dll : kRuntimeDlls) {
        const bool runtimeFolder = EqualsNoCase(folder, places.windows) || EqualsNoCase(folder, places.system);
        if (runtimeFolder && EqualsNoCase(name, dll)) return true;
    }
    for (const char* file : {kRemoteSupportControl, kRemoteSupportInformation}) {
        if (EqualsNoCase(folder, places.windows + kRemoteSupportFolder + "\\") && EqualsNoCase(name, file)) return true;
    }
    return false;
}

// The values the fonts and extras steps set in the shared registry.
bool SharedValue(const std::string& keyText, const std::string& valueName) {
    const std::optional<RegKey> key = RecordKeyFromText(keyText);
    if (!key) return false;
    const bool machine = key->root == RegRoot::LocalMachine;
    if (machine && EqualsNoCase(key->path, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters")) {
        for (const DwordSetting& setting : TcpIpSettings()) {
            if (EqualsNoCase(valueName, setting.name)) return true;
        }
    }
    if (machine && EqualsNoCase(key->path, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts")) {
        for (const FontRow& row : FontRows()) {
            if (*row.valueName != '\0' && valueName == row.valueName) return true;
        }
    }
    const bool desktop = (key->root == RegRoot::CurrentUser && EqualsNoCase(key->path, "Control Panel\\Desktop")) ||
                         (key->root == RegRoot::Users && EqualsNoCase(key->path, ".DEFAULT\\Control Panel\\Desktop"));
    return desktop && (valueName == "FontSmoothing" || valueName == "FontSmoothingType");
}

// The product's own keys: its uninstall entry, its key and the mark of the setup's kind; the key of
// the uninstall entries itself only as created (it goes only when left empty).
bool ProductKey(const std::string& keyText, bool created) {
    const std::optional<RegKey> key = RecordKeyFromText(keyText);
    if (!key || key->root != RegRoot::LocalMachine) return false;
    const std::string path = LowerAscii(key->path);
    if (created && path == LowerAscii(kUninstallKey)) return true;
    for (const std::string& own : {std::string(kUninstallKey) + "\\" + kProductFolderName, std::string(kProductKey),
                                   std::string(kSetupKindKey)}) {
        const std::string lower = LowerAscii(own);
        if (path == lower || path.rfind(lower + "\\", 0) == 0) return true;
    }
    return false;
}

// A rule of a program in the install folder, or the database port's rule.
bool ProductFirewallRule(Platform& os, const CutRunPlaces& places, const std::string& addParameters) {
    const std::vector<std::string> args = SplitQuotedArguments(addParameters);
    if (args.size() >= 4 && EqualsNoCase(args[0], "firewall") && EqualsNoCase(args[2], "allowedprogram")) {
        return Below(os, args[3], IncludeBackslash(places.installFolder));
    }
    if (args.size() >= 6 && EqualsNoCase(args[0], "firewall") && EqualsNoCase(args[2], "portopening")) {
        return args[5] == kPortRuleName;
    }
    std::string name, program;
    for (const std::string& arg : args) {
        const size_t equals = arg.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = LowerAscii(arg.substr(0, equals));
        if (key == "name") name = arg.substr(equals + 1);
        else if (key == "program") program = arg.substr(equals + 1);
    }
    if (!program.empty()) return Below(os, program, IncludeBackslash(places.installFolder));
    return name == kPortRuleName;
}

}  // namespace

bool CutRunLineTrusted(Platform& os, const CutRunPlaces& places, const RecordEntry& entry) {
    const std::string aside = places.folder + kAsideFolderName + "\\";
    switch (entry.kind) {
        case RecordKind::FilePlaced:
            // Outside the install folder only deleted: a file placed there by its fixed name.
            return ProductFile(os, places, entry.a) || EqualsNoCase(entry.a, places.setupCopy) ||
                   SharedFile(places, entry.a);
        case RecordKind::FileReplaced:
        case RecordKind::FileRemoved:
            // The setup's copy is started by the uninstall entry with the rights of an administrator:
            // nothing from a folder the store's users may write goes there.
            return ProductFile(os, places, entry.a) && Below(os, entry.b, aside);
        case RecordKind::FolderCreated:
            return Below(os, entry.a, places.folder) || Below(os, entry.a, places.programs) ||
                   EqualsNoCase(ExcludeBackslash(entry.a), places.windows + kRemoteSupportFolder);
        case RecordKind::FolderRemoved: return Below(os, entry.a, places.folder);
        case RecordKind::FolderMoved: return Below(os, entry.a, places.folder) && Below(os, entry.b, places.folder);
        case RecordKind::KeyCreated: return ProductKey(entry.a, true);
        case RecordKind::ValueSet:
        case RecordKind::ValueRemoved: return ProductKey(entry.a, false) || SharedValue(entry.a, entry.b);
        case RecordKind::ControlRegistered:
            return Below(os, entry.a, IncludeBackslash(places.installFolder)) ||
                   (SharedFile(places, entry.a) && !EqualsNoCase(ExtractFilePath(entry.a), places.fonts));
        case RecordKind::ControlUnregistered: return Below(os, entry.a, IncludeBackslash(places.installFolder));
        case RecordKind::FirewallRule: return ProductFirewallRule(os, places, entry.a);
        default: return false;
    }
}

CutRunPutBack PutBackCutRun(Platform& os, const CutRunPlaces& places,
                            const std::function<void(const std::string&, bool)>& log) {
    CutRunPutBack result;
    const std::string recordFile = places.folder + kInstallRecordName;
    std::string problem;
    const std::optional<std::string> bytes = ReadRecordFile(os, recordFile, problem);
    if (!problem.empty()) log(problem, true);
    if (!bytes) return result;
    const RecordText record = ReadRecordText(*bytes);
    if (record.unfinishedOffset >= record.wholeSize) return result;
    result.found = true;
    log(FormatText("이전 설치가 끝나지 않은 채 중단되었습니다 (기록된 변경 %s건). 그 설치가 바꾼 것을 먼저 되돌립니다.",
                   {std::to_string(record.unfinishedRun.size())}),
        false);
    for (auto it = record.unfinishedRun.rbegin(); it != record.unfinishedRun.rend(); ++it) {
        if (it->kind == RecordKind::NotUndoable) {
            ++result.left;
            log(UndoEntry(os, *it).text, false);
            continue;
        }
        if (!CutRunLineTrusted(os, places, *it)) {
            ++result.left;
            log(FormatText("기록의 이 줄은 이 제품이 설치하는 위치를 벗어나 되돌리지 않고 그대로 둡니다: %s",
                           {FormatRecordLine(*it)}),
                true);
            continue;
        }
        const UndoResult undo = UndoEntry(os, *it);
        if (undo.error) ++result.failed;
        if (!undo.text.empty()) log(undo.text, undo.error);
    }
    const std::string aside = places.folder + kAsideFolderName;
    if (os.DirectoryExists(aside) && os.FindFiles(aside + "\\*.*").empty()) os.RemoveDirectory(aside);
    // The torn last line (if any) goes with the mark: its change was never made.
    const std::string marked = bytes->substr(0, record.wholeSize) +
                               FormatRecordLine({RecordKind::RunRolledBack, "", "", ""}) + "\r\n";
    if (!os.WriteFileBytes(recordFile, marked)) {
        ++result.failed;
        log(FormatText("설치 기록 파일 '%s'을(를) 쓸 수 없습니다.\r", {recordFile}) + os.SystemMessage(os.LastError()), true);
    }
    return result;
}

}  // namespace talvona
