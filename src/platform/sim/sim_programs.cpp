#include "platform/sim/sim_programs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/command_line.h"
#include "platform/sim/codepage.h"
#include "platform/sim/sim_platform.h"
#include "base/text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

// Must be the very first bytes of a file, since each test is rfind(kSimMagic, 0) == 0.
// RunSimProgram needs no special case for it, because a line starting with '#' is skipped there.
constexpr const char* kSimMagic = "#!talvona-sim";

// True for a letter and a colon, as in C:\Setup, or for two leading backslashes, as in
// \\server\share. Relative names and switches are false, so Run7za hands them on unchanged.
bool LooksLikeWindowsPath(const std::string& arg) {
    return (arg.size() >= 2 && std::isalpha(static_cast<unsigned char>(arg[0])) && arg[1] == ':') ||
           arg.rfind("\\\\", 0) == 0;
}

// Runs a host program with its output discarded, or its standard output kept in output; the exit code,
// or 127 when it cannot start.
int SpawnHost(const std::vector<std::string>& argv, std::string* output = nullptr) {
    // posix_spawnp wants a null-terminated array of non-const pointers. They point into argv's own
    // strings, so argv must stay unchanged until the spawn returns.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (output != nullptr && pipe(pipeEnds) != 0) return 127;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        // The child performs these actions in the order they were added: the write end has to
        // become descriptor 1 before the original pipe descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        // The parent's copy of the write end must go before the reading starts. While it stayed
        // open, read would never report end of file and the loop would hang after the child ended.
        close(pipeEnds[1]);
        char buffer[4096];
        // Reads to the end before waitpid, because a child that fills the pipe blocks until
        // somebody empties it. When the spawn failed, rc is not 0 and nothing is read.
        for (ssize_t got; rc == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output->append(buffer, got);
        close(pipeEnds[0]);
    }
    if (rc != 0) return 127;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code of its own and is reported as 128.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// 7za.exe's command line with every Windows path turned into the PC folder's host path.
int Run7za(SimPlatform& pc, const std::string& parameters, std::string* output) {
    std::vector<std::string> argv = {"7z"};
    // 7-Zip reads its own command line: quotes only group, a backslash before a quote stays a backslash.
    for (const std::string& arg : SplitQuotedArguments(parameters)) {
        // The output switch has its folder glued on, so the path test starts after two characters:
        // -oC:\Out becomes -o followed by the host path of C:\Out.
        if (arg.rfind("-o", 0) == 0 && LooksLikeWindowsPath(arg.substr(2))) {
            argv.push_back("-o" + pc.HostPath(arg.substr(2)));
        } else if (LooksLikeWindowsPath(arg)) {
            argv.push_back(pc.HostPath(arg));
        } else {
            argv.push_back(arg);
        }
    }
    if (output == nullptr) return SpawnHost(argv);
    // 7-Zip writes its console text in the system's code page, with Windows' separators in paths.
    std::string text;
    const int exitCode = SpawnHost(argv, &text);
    for (char& c : text) {
        // Replaces every slash in the text, not just those inside paths.
        if (c == '/') c = '\\';
    }
    *output = pc.ToAnsi(text);
    return exitCode;
}

// A 32-bit regedit on 64-bit Windows imports HKEY_LOCAL_MACHINE\SOFTWARE keys into the 32-bit view.
int RunRegedit(SimPlatform& pc, const std::string& file, const std::string& parameters) {
    // The last argument is taken as the .reg file, so switches may stand before it. Returns 1 for
    // no arguments or a failed import, 2 when the file cannot be read; only the failed import is
    // journaled here.
    std::vector<std::string> args = SplitProgramArguments(parameters);
    if (args.empty()) return 1;
    std::optional<std::string> bytes = pc.ReadFileBytes(args.back());
    if (!bytes) return 2;
    std::string error;
    std::string encoding = "CP" + std::to_string(pc.AnsiCodePage());
    if (!pc.Registry().Import(DecodeText(*bytes, encoding), encoding, error, pc.Runs32BitOn64(file))) {
        pc.GetJournal().Write("regedit", {{"file", args.back()}, {"error", error}});
        return 1;
    }
    return 0;
}

// Runs no code from the library: its existence is checked and the registration is journaled.
// Switches other than /u are ignored, and of several file names the last one counts.
int RunRegsvr32(SimPlatform& pc, const std::string& parameters) {
    std::vector<std::string> args = SplitProgramArguments(parameters);
    bool unregister = false;
    std::string file;
    for (const std::string& a : args) {
        if (EqualsNoCase(a, "/u")) unregister = true;
        else if (a[0] != '/') file = a;
    }
    if (!pc.FileExists(file)) return 3;  // the library could not be loaded
    pc.GetJournal().Write(unregister ? "unregister" : "register", {{"file", file}});
    return 0;
}

// Takes the package from the argument after /i, then reads the same command line again for its
// NAME=value properties. With /i C:\a.msi TARGETDIR=D:\App, the script in a.msi runs with
// TARGETDIR set to D:\App.
int RunMsiexec(SimPlatform& pc, const std::string& parameters) {
    std::vector<std::string> args = SplitQuotedArguments(parameters);
    std::string package;
    // Stops one short of the end so that args[i + 1] exists; a trailing /i names no package and
    // ends in 1619. Writing i + 1 on the left also avoids size() - 1 wrapping round when there are
    // no arguments.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (EqualsNoCase(args[i], "/i")) package = args[i + 1];
    }
    std::optional<std::string> text = package.empty() ? std::nullopt : pc.ReadFileBytes(package);
    if (!text) return 1619;  // ERROR_INSTALL_PACKAGE_OPEN_FAILED
    if (text->rfind(kSimMagic, 0) != 0) return 1620;  // ERROR_INSTALL_PACKAGE_INVALID
    return RunSimProgram(pc, package, *text, ParseProperties(parameters));
}

// wusa.exe runs the update package its first argument names; a package is a sim program.
int RunWusa(SimPlatform& pc, const std::string& parameters) {
    std::vector<std::string> args = SplitProgramArguments(parameters);
    std::optional<std::string> text = args.empty() ? std::nullopt : pc.ReadFileBytes(args[0]);
    if (!text) return 2;  // ERROR_FILE_NOT_FOUND
    // A package without the sim marker counts as installed and changes nothing, whereas RunMsiexec
    // refuses such a file.
    if (text->rfind(kSimMagic, 0) != 0) return 0;
    return RunSimProgram(pc, args[0], *text, {});
}

// Puts the properties' values in place of [NAME]; in a registry line a value is written as regedit
// spells it inside quotes.
std::string Substitute(std::string line, const std::map<std::string, std::string>& properties, bool registryLine) {
    // Properties are applied one after another in name order, so a value that contains a later
    // property's token is expanded too: with A=[B] and B=x, [A] ends as x. Tokens without a
    // property stay in the line.
    for (const auto& [name, raw] : properties) {
        std::string value;
        for (char c : raw) {
            if (registryLine && (c == '\\' || c == '"')) value += '\\';
            value += c;
        }
        const std::string token = "[" + name + "]";
        // The search goes on behind the inserted value; otherwise a value containing its own token
        // would be replaced without end.
        for (size_t at = line.find(token); at != std::string::npos; at = line.find(token, at + value.size())) {
            line.replace(at, token.size(), value);
        }
    }
    return line;
}

}  // namespace

std::map<std::string, std::string> ParseProperties(const std::string& parameters) {
    std::map<std::string, std::string> properties;
    for (const std::string& arg : SplitQuotedArguments(parameters)) {
        size_t eq = arg.find('=');
        // Arguments without '=', with nothing before it, or starting with '/' are not properties.
        // Just the first '=' splits, so a value may contain more of them, and a repeated name
        // keeps its last value.
        if (eq == std::string::npos || eq == 0 || arg[0] == '/') continue;
        properties[UpperAscii(arg.substr(0, eq))] = arg.substr(eq + 1);
    }
    return properties;
}

// Carries out the file actions and service changes as their lines are reached, but gathers
// registry lines and imports them in one go at the end. Unknown verbs are passed over, which lets
// a package hold "property" lines that MsiProductCode reads.
int RunSimProgram(SimPlatform& pc, const std::string& file, const std::string& text,
                  const std::map<std::string, std::string>& properties) {
    std::string registryText;
    int exitCode = 0;
    int number = 0;
    for (const std::string& raw : SplitLines(text)) {
        ++number;
        const std::string trimmed = Trim(raw);
        // Decided on the line before substitution, so a property's value cannot change how it is
        // escaped. In a value line C:\App is inserted as C:\\App; key lines in brackets keep
        // single backslashes.
        const bool registryLine = !trimmed.empty() && (trimmed[0] == '"' || trimmed[0] == '@');
        std::string line = Trim(Substitute(raw, properties, registryLine));
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[' || line[0] == '"' || line[0] == '@') {
            registryText += line + "\r\n";
            continue;
        }
        std::vector<std::string> words;
        if (!SplitWords(line, words) || words.empty()) continue;
        const std::string verb = LowerAscii(words[0]);
        const std::string arg = words.size() > 1 ? words[1] : "";
        if (verb == "file") {
            std::string folder = ExcludeBackslash(ExtractFilePath(arg));
            std::error_code ec;
            fs::create_directories(pc.HostPath(folder), ec);
            pc.WriteFileBytes(arg, words.size() > 2 ? words[2] : "");
        } else if (verb == "mkdir") {
            std::error_code ec;
            fs::create_directories(pc.HostPath(arg), ec);
        } else if (verb == "delete") {
            pc.ShellDelete(arg);
        } else if (verb == "service") {
            // "service NAME start-pending 40": starting for forty status queries, then running.
            std::string state = words.size() > 2 ? words[2] : "running";
            if (words.size() > 3) state += " " + words[3];
            pc.SetService(arg, state);
        } else if (verb == "exit") {
            // An exit code is a DWORD; "exit -1" is not written, 4294967295 is.
            std::optional<uint64_t> code = ParseUnsigned(arg, 0, UINT32_MAX);
            if (!code) throw SetupError(file + " line " + std::to_string(number) + ": exit " + arg + ": not an exit code");
            // Goes through uint32_t so that the 32 bits are kept: 4294967295 comes back as the int
            // -1.
            exitCode = static_cast<int>(static_cast<uint32_t>(*code));
        }
    }
    if (!registryText.empty()) {
        std::string error;
        // The gathered lines carry no header of their own, so the one regedit files start with is
        // put in front.
        pc.Registry().Import("Windows Registry Editor Version 5.00\r\n" + registryText, "CP949", error);
    }
    return exitCode;
}

int RunProgram(SimPlatform& pc, const std::string& file, const std::string& parameters, bool show, bool systemProgram,
               std::string* output) {
    std::string name = LowerAscii(ExtractFileName(file));
    // Windows lets the extension be left out, so "regedit" is matched as regedit.exe.
    if (name.find('.') == std::string::npos) name += ".exe";
    int exitCode = 0;
    if (name == "7za.exe") {
        exitCode = Run7za(pc, parameters, output);
    } else if (systemProgram && name == "regedit.exe") {
        exitCode = RunRegedit(pc, file, parameters);
    } else if (systemProgram && name == "regsvr32.exe") {
        exitCode = RunRegsvr32(pc, parameters);
    } else if (systemProgram && name == "msiexec.exe") {
        exitCode = RunMsiexec(pc, parameters);
    } else if (systemProgram && name == "wusa.exe") {
        exitCode = RunWusa(pc, parameters);
    } else if (systemProgram && name == "netsh.exe") {
        exitCode = RunNetsh(pc, parameters);
    } else if (systemProgram && name == "cmd.exe") {
        exitCode = 0;
    } else if (std::optional<std::string> text = pc.ReadFileBytes(file); text && text->rfind(kSimMagic, 0) == 0) {
        exitCode = RunSimProgram(pc, file, *text, ParseProperties(parameters));
    }
    pc.GetJournal().Write("program", {{"file", file}, {"parameters", parameters}, {"shown", show ? "yes" : "no"},
                                      {"exit", std::to_string(exitCode)}});
    return exitCode;
}

// The first matching line with exactly three words wins. The word "property" matches in any case,
// and the value is returned as written, without property substitution.
std::optional<std::string> SimPlatform::MsiProductCode(const std::string& package) {
    // A sim package's Property table is its "property NAME VALUE" lines; the names compare as Windows
    // Installer compares them, with case.
    const std::optional<std::string> text = ReadFileBytes(package);
    if (!text || text->rfind(kSimMagic, 0) != 0) {
        Fail(text ? 1620 : 110);  // ERROR_INSTALL_PACKAGE_INVALID, ERROR_OPEN_FAILED
        return std::nullopt;
    }
    for (const std::string& line : SplitLines(*text)) {
        std::vector<std::string> words;
        if (SplitWords(Trim(line), words) && words.size() == 3 && LowerAscii(words[0]) == "property" &&
            words[1] == "ProductCode") {
            return words[2];
        }
    }
    Fail(259);  // ERROR_NO_MORE_ITEMS: the view found no row
    return std::nullopt;
}

}  // namespace talvona::sim
