// Message boxes, the folder browser, started programs and other programs' windows on the simulated PC,
// answered from the operator script and machine.ini.
#include "platform/sim/sim_platform.h"

#include "platform/sim/sim_programs.h"
#include "services/text.h"

namespace talvona::sim {

bool SimPlatform::MessageBox(const std::string& text, const std::string& title, BoxKind kind) {
    if (kind != BoxKind::Question) {
        journal_.Write("box", {{"kind", kind == BoxKind::Error ? "error" : "information"}, {"title", title},
                               {"text", text}, {"answer", "ok"}});
        return false;
    }
    // The operator closes the programs named in the script before answering.
    while (auto release = script_.TakeRelease()) {
        for (const std::string& path : release->args) SetFileInUse(path, false);
        journal_.Write("release", {{"files", release->args.empty() ? "" : release->args[0]}});
    }
    auto answer = script_.TakeAnswer();
    bool yes = answer && LowerAscii(answer->args[0]) == "yes";
    std::vector<std::pair<std::string, std::string>> fields = {
        {"kind", "question"}, {"title", title}, {"text", text}, {"answer", yes ? "yes" : "no"}};
    if (!answer) fields.emplace_back("unanswered", "yes");
    journal_.Write("box", fields);
    return yes;
}

std::optional<std::string> SimPlatform::BrowseForFolder(const std::string& text) {
    auto answer = script_.TakeBrowse();
    const bool chosen = answer && !answer->args.empty() && LowerAscii(answer->args[0]) != "cancel";
    std::vector<std::pair<std::string, std::string>> fields = {{"text", text},
                                                               {"answer", chosen ? answer->args[0] : "cancel"}};
    if (!answer) fields.emplace_back("unanswered", "yes");
    journal_.Write("browse", fields);
    if (!chosen) return std::nullopt;
    // The browser returns the folder as the system spells it, without a trailing backslash.
    return ExcludeBackslash(answer->args[0]);
}

std::optional<ProcessHandle> SimPlatform::ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                                    const std::string& workingFolder) {
    if (!workingFolder.empty() && !DirectoryExists(workingFolder)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "no working folder"}});
        Fail(winerr::PathNotFound);
        return std::nullopt;
    }
    // The shell finds the system's own programs by name; anything else must exist.
    const std::string name = LowerAscii(ExtractFileName(file));
    const std::string folder = LowerAscii(ExcludeBackslash(ExtractFilePath(file)));
    const bool inSystemFolder = folder.empty() || folder == LowerAscii(GetSpecialFolder(SpecialFolder::Windows)) ||
                                folder == LowerAscii(GetSpecialFolder(SpecialFolder::SystemX86)) ||
                                folder == LowerAscii(GetSpecialFolder(SpecialFolder::Windows)) + "\\system32";
    const bool systemProgram = inSystemFolder &&
                               (name == "netsh" || name == "netsh.exe" || name == "msiexec.exe" || name == "msiexec" ||
                                name == "regsvr32.exe" || name == "regsvr32" || name == "regedit.exe" || name == "regedit");
    if (!systemProgram && !FileExists(file)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "file not found"}});
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    RunProgram(*this, file, parameters, show);
    return nextProcess_++;
}

WindowHandle SimPlatform::FindTopWindow(const std::string& windowClass, const std::string& title) {
    for (size_t i = 0; i < windows_.size(); ++i) {
        const OpenWindow& w = windows_[i];
        if (!w.open) continue;
        if (!windowClass.empty() && w.windowClass != windowClass) continue;
        if (!title.empty() && w.title != title) continue;
        return i + 1;
    }
    return 0;
}

bool SimPlatform::SendQueryEndSession(WindowHandle window, int timeoutMs) {
    if (window == 0 || window > windows_.size()) return false;
    OpenWindow& w = windows_[window - 1];
    journal_.Write("message", {{"window", w.windowClass + "|" + w.title}, {"message", "WM_QUERYENDSESSION"},
                               {"outcome", w.behaviour}});
    if (w.behaviour == "hangs") {
        sleptMs_ += timeoutMs;
        return false;
    }
    if (w.behaviour == "closes") w.open = false;
    return true;
}

}  // namespace talvona::sim
