// The clean-up batch: files still in use when the uninstall ran are deleted by TalvonaDel.bat in the
// Windows folder, started once at the next logon through RunOnce.
#include "uninstall/uninstaller.h"
#include "base/text.h"
#include "services/ini_file.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

constexpr const char* kStep = "Uninstall";
constexpr const char* kBatchName = "TalvonaDel.bat";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

}  // namespace

std::string PendingDeleteLine(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        escaped += c;
        // In a batch file cmd expands %name%; a doubled % stands for the character itself.
        if (c == '%') escaped += '%';
    }
    return "del \"" + escaped + "\"";
}

bool ExactInAnsi(Platform& os, const std::string& text) { return os.FromAnsi(os.ToAnsi(text)) == text; }

std::string CleanupBatchText(const std::string& existingText, const std::vector<std::string>& pendingLines,
                             const std::string& batchPath) {
    const std::string selfLine = PendingDeleteLine(batchPath);
    std::vector<std::string> lines;
    const auto add = [&](const std::string& line) {
        if (line.empty() || EqualsNoCase(line, selfLine) || line.find_first_of("*?") != std::string::npos) return;
        for (const std::string& known : lines) {
            if (EqualsNoCase(known, line)) return;
        }
        lines.push_back(line);
    };
    for (const std::string& line : SplitLines(existingText)) add(Trim(line));
    for (const std::string& line : pendingLines) add(line);
    lines.push_back(selfLine);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void Uninstaller::WriteCleanupBatch(const std::vector<std::string>& pending) {
    std::vector<std::string> lines;
    for (const std::string& path : pending) {
        if (ExactInAnsi(Os(), path)) {
            lines.push_back(PendingDeleteLine(path));
            continue;
        }
        // In the batch's code page the name would turn into another, or into a wildcard matching others.
        const bool scheduled = Os().DeleteAtRestart(path);
        WriteLog(kStep, FormatText(scheduled ? "'%s'은(는) 코드 페이지로 옮길 수 없는 이름이어서 재시작할 때 지우도록 예약했습니다."
                                             : "'%s'은(는) 코드 페이지로 옮길 수 없는 이름인데 재시작할 때 지우도록 예약하지 못했습니다.",
                                   {path}),
                 !scheduled);
    }
    if (lines.empty()) return;
    const std::string batch = WindowsFolder + kBatchName;
    std::string existing;
    // A batch that has not run yet (an earlier uninstall before the restart) keeps its lines.
    if (Os().FileExists(batch)) {
        if (const std::optional<std::string> bytes = Os().ReadFileBytes(batch)) {
            existing = DecodeWindowsText(Os(), *bytes);
        }
    }
    Os().WriteFileBytes(batch, Os().ToAnsi(CleanupBatchText(existing, lines, batch)));
    const RegKey runOnce{RegRoot::LocalMachine, kRunOnceKey};
    if (Os().KeyExists(runOnce)) Os().WriteValue(runOnce, kBatchName, RegValue::String("\"" + batch + "\""));
}

}  // namespace talvona
