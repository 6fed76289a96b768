// Restarting the simulated PC: the restart request, deletions Windows does when it starts again, and the
// next logon, which plays the RunOnce entries as Windows does (each deleted before it runs).
#include <filesystem>

#include "platform/sim/host_files.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_programs.h"
#include "services/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

constexpr const char* kRestartMarker = "restart.pending";
constexpr const char* kDeleteList = "delete-at-restart.txt";
constexpr const char* kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The program of a command line: up to its closing quote, or to the first blank when unquoted.
std::string CommandProgram(const std::string& command) {
    if (!command.empty() && command[0] == '"') {
        const size_t close = command.find('"', 1);
        return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return command.substr(0, command.find_first_of(" \t"));
}

std::string CommandParameters(const std::string& command) {
    size_t end = command.empty() || command[0] != '"' ? command.find_first_of(" \t") : command.find('"', 1);
    if (end == std::string::npos) return "";
    if (command[0] == '"') ++end;
    return Trim(command.substr(end));
}

}  // namespace

bool SimPlatform::RequestRestart() {
    journal_.Write("restart", {{"privilege", "SeShutdownPrivilege"}, {"request", "reboot"}});
    restartRequested_ = true;
    return WriteHostFile(fs::path(pc_) / kRestartMarker, "restart requested by the setup\n", false);
}

bool SimPlatform::DeleteAtRestart(const std::string& path) {
    const std::optional<std::string> canonical = Canon(path);
    if (!canonical) return false;
    journal_.Write("delete-at-restart", {{"path", *canonical}});
    return WriteHostFile(fs::path(pc_) / kDeleteList, *canonical + "\n", true);
}

std::optional<std::string> SimPlatform::PlayLogon() {
    loggedOn_ = false;
    const fs::path marker = fs::path(pc_) / kRestartMarker;
    if (!fs::exists(marker)) return std::nullopt;
    std::error_code ec;
    fs::remove(marker, ec);
    loggedOn_ = true;
    journal_.Write("logon", {{"after", "restart"}});
    if (const std::optional<std::string> list = ReadHostFile(fs::path(pc_) / kDeleteList)) {
        for (const std::string& path : SplitLines(*list)) {
            if (!path.empty()) fs::remove(HostPath(path), ec);
        }
        fs::remove(fs::path(pc_) / kDeleteList, ec);
    }
    std::vector<RegView> views = {RegView::Normal};
    if (Is64Bit()) views.push_back(RegView::Native64);
    std::optional<std::string> setupCommand;
    for (RegView view : views) {
        const RegKey key{RegRoot::LocalMachine, kRunOnce, view};
        for (const std::string& name : ValueNames(key)) {
            const std::optional<RegValue> value = ReadValue(key, name);
            DeleteValue(key, name);
            const std::string command = value ? value->text : "";
            journal_.Write("runonce", {{"name", name}, {"command", command}});
            const std::string program = CommandProgram(command);
            const std::optional<std::string> text = FileExists(program) ? ReadFileBytes(program) : std::nullopt;
            if (!text) {
                journal_.Write("runonce", {{"name", name}, {"refused", "file not found"}});
            } else if (text->rfind("#!talvona-sim", 0) == 0) {
                RunProgram(*this, program, CommandParameters(command), true, false);
            } else if (!setupCommand) {
                setupCommand = command;
            } else {
                journal_.Write("runonce", {{"name", name}, {"refused", "one setup per run"}});
            }
        }
    }
    return setupCommand;
}

void SimPlatform::StartAs(const std::string& commandLine) {
    startedAs_ = CommandProgram(commandLine);
    commandLine_ = commandLine;
    journal_.Write("start", {{"program", startedAs_}, {"command", commandLine}});
}

}  // namespace talvona::sim
