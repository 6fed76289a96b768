// Message boxes, the folder browser, started programs and other programs' windows on the simulated PC,
// answered from the operator script and machine.ini.
#include "platform/sim/sim_platform.h"

#include <filesystem>

#include "platform/sim/host_files.h"
#include "platform/sim/sim_programs.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

// The first line of a file the shell refuses to start, as Windows refuses a file that is no program.
constexpr const char* kNotAProgramMagic = "#!talvona-not-a-program";
constexpr uint32_t kBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT

}  // namespace

// True means only that a question was answered with yes. Other boxes return false at once and take
// nothing from the script, so adding one doesn't shift the answers of later questions.
bool SimPlatform::MessageBox(const std::string& text, const std::string& title, BoxKind kind) {
    if (kind != BoxKind::Question) {
        journal_.Write("box", {{"kind", kind == BoxKind::Error ? "error" : "information"}, {"title", title},
                               {"text", text}, {"answer", "ok"}});
        return false;
    }
    // The operator closes the programs named in the script before answering.
    while (auto release = script_.TakeRelease()) {
        // All waiting releases are used up before the answer is taken, so the files are already
        // free when the caller acts on it. The journal names just the first file of each release.
        for (const std::string& path : release->args) SetFileInUse(path, false);
        journal_.Write("release", {{"files", release->args.empty() ? "" : release->args[0]}});
    }
    auto answer = script_.TakeAnswer();
    // A script that has run out counts as no, and the journal marks the box as unanswered so it
    // can be told from a scripted no.
    bool yes = answer && LowerAscii(answer->args[0]) == "yes";
    std::vector<std::pair<std::string, std::string>> fields = {
        {"kind", "question"}, {"title", title}, {"text", text}, {"answer", yes ? "yes" : "no"}};
    if (!answer) fields.emplace_back("unanswered", "yes");
    journal_.Write("box", fields);
    return yes;
}

std::optional<std::string> SimPlatform::BrowseForFolder(const std::string& text) {
    auto answer = script_.TakeBrowse();
    // A missing answer, an answer without arguments and "cancel" in any case all mean that no
    // folder was chosen. Only the missing one is marked as unanswered.
    const bool chosen = answer && !answer->args.empty() && LowerAscii(answer->args[0]) != "cancel";
    std::vector<std::pair<std::string, std::string>> fields = {{"text", text},
                                                               {"answer", chosen ? answer->args[0] : "cancel"}};
    if (!answer) fields.emplace_back("unanswered", "yes");
    journal_.Write("browse", fields);
    if (!chosen) return std::nullopt;
    // The browser returns the folder as the system spells it, without a trailing backslash.
    return ExcludeBackslash(answer->args[0]);
}

// Checks run in a fixed order: working folder, existence of the program, then its content. Each
// refusal is journaled, sets its own error through Fail and returns no handle. An empty working
// folder skips the first check.
std::optional<ProcessHandle> SimPlatform::ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                                    const std::string& workingFolder) {
    if (!workingFolder.empty() && !DirectoryExists(workingFolder)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "no working folder"}});
        Fail(winerr::PathNotFound);
        return std::nullopt;
    }
    const std::string program = ResolveProgram(file);
    if (!FileExists(program)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "file not found"}});
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    // A damaged download or a file that is no program: Windows refuses to start it.
    if (const std::optional<std::string> text = ReadFileBytes(program); text && text->rfind(kNotAProgramMagic, 0) == 0) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "not a program"}});
        Fail(kBadExeFormat);
        return std::nullopt;
    }
    const int exitCode = RunProgram(*this, file, parameters, show, IsSystemProgram(program));
    // The program has already finished when RunProgram returns, so its exit code is stored at once
    // under the new handle. A negative code wraps as an unsigned one: -1 becomes 4294967295.
    exitCodes_[nextProcess_] = static_cast<uint32_t>(exitCode);
    // Returns the number just used as the key and moves on to the next, so handles are not reused.
    return nextProcess_++;
}

// Runs the program hidden and collects its output. No value means the file wasn't found; a program
// that prints nothing gives an empty string. The exit code is not kept, and no handle is made.
std::optional<std::string> SimPlatform::RunForOutput(const std::string& file, const std::string& parameters) {
    const std::string program = ResolveProgram(file);
    if (!FileExists(program)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "file not found"}});
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    std::string output;
    RunProgram(*this, file, parameters, false, IsSystemProgram(program), &output);
    return output;
}

std::optional<uint32_t> SimPlatform::ProcessExitCode(ProcessHandle process) {
    auto it = exitCodes_.find(process);
    // A handle that ShellOpen didn't give out has no exit code.
    if (it == exitCodes_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<std::string, std::string>> SimPlatform::SystemPrograms() {
    const std::string windows = GetSpecialFolder(SpecialFolder::Windows);
    std::vector<std::string> systemFolders = {windows + "\\System32"};
    if (Is64Bit()) systemFolders.push_back(GetSpecialFolder(SpecialFolder::SystemX86));
    std::vector<std::pair<std::string, std::string>> programs;
    for (const std::string& folder : systemFolders) {
        for (const char* name : {"msiexec.exe", "regsvr32.exe", "netsh.exe", "cmd.exe"}) programs.emplace_back(folder, name);
        // The update installer for ".msu" packages came with Windows Vista.
        if (WindowsMajor() >= 6) programs.emplace_back(folder, "wusa.exe");
    }
    programs.emplace_back(windows, "regedit.exe");
    if (Is64Bit()) {
        programs.emplace_back(GetSpecialFolder(SpecialFolder::SystemX86), "regedit.exe");
        // The 32-bit setup finds SysWOW64's regedit at System32's path, where WoW64 redirects it.
        programs.emplace_back(windows + "\\System32", "regedit.exe");
    }
    return programs;
}

bool SimPlatform::Runs32BitOn64(const std::string& file) {
    if (!Is64Bit()) return false;
    const std::string folder = IncludeBackslash(ExtractFilePath(Canon(ResolveProgram(file)).value_or("")));
    return EqualsNoCase(folder, IncludeBackslash(GetSpecialFolder(SpecialFolder::SystemX86))) ||
           EqualsNoCase(folder, IncludeBackslash(GetSpecialFolder(SpecialFolder::Windows) + "\\System32"));
}

void SimPlatform::PlaceSystemPrograms() {
    for (const auto& [folder, name] : SystemPrograms()) {
        const std::string path = IncludeBackslash(folder) + name;
        std::error_code ec;
        fs::create_directories(fs::path(HostPath(path)).parent_path(), ec);
        // Empty files are enough for the existence checks, and an empty file doesn't carry the
        // not-a-program magic. A file already there is kept.
        if (!FileExists(path)) WriteHostFile(HostPath(path), "", false);
    }
}

// Both sides are compared in canonical form and without regard to case, so different spellings of
// one path match. A path that Canon rejects is no system program.
bool SimPlatform::IsSystemProgram(const std::string& path) {
    const std::optional<std::string> program = Canon(path);
    for (const auto& [folder, name] : SystemPrograms()) {
        if (program && EqualsNoCase(*program, Canon(IncludeBackslash(folder) + name).value_or(""))) return true;
    }
    return false;
}

std::string SimPlatform::ResolveProgram(const std::string& file) {
    // A name with a folder or drive is taken as given, without a search or an added ".exe".
    if (file.find_first_of("\\/:") != std::string::npos) return file;
    // A bare name is looked for where CreateProcess looks: the program's own folder, the current folder,
    // the system folder the 32-bit setup sees, then the Windows folder; ".exe" is added to a name without one.
    const std::string name = ExtractFileName(file).find('.') == std::string::npos ? file + ".exe" : file;
    // The first existing file wins, so a copy beside the program hides the one in the system
    // folder. "netsh" is looked for as netsh.exe.
    for (const std::string& folder : {ExtractFilePath(ProgramPath()), CurrentDirectory(),
                                      GetSpecialFolder(SpecialFolder::SystemX86), GetSpecialFolder(SpecialFolder::Windows)}) {
        const std::string candidate = IncludeBackslash(folder) + name;
        if (FileExists(candidate)) return candidate;
    }
    // When nothing is found the name comes back unchanged, and the callers' FileExists check
    // reports the failure.
    return file;
}

// A handle is the window's index plus one, which leaves 0 for none. Entries of windows_ must
// therefore keep their places; a closed window is only marked and then skipped. An empty class or
// title matches any, as a null one does for FindWindow.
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
        // The timeout is added to the simulated waiting time instead of being waited for.
        sleptMs_ += timeoutMs;
        return false;
    }
    if (w.behaviour == "closes") w.open = false;
    // True means that the window answered, not that it closed: behaviour other than "closes" or
    // "hangs" leaves it open.
    return true;
}

}  // namespace talvona::sim
