// Restarting the simulated PC: the restart request, deletions Windows does when it starts again, and the
// next logon, which plays the RunOnce entries as Windows does (each deleted before it runs).
#include <filesystem>

#include "platform/command_line.h"
#include "platform/sim/host_files.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_programs.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

constexpr const char* kRestartMarker = "restart.pending";
constexpr const char* kDeleteList = "delete-at-restart.txt";
constexpr const char* kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

}  // namespace

// The request is left as a marker file in the PC folder, where PlayLogon finds it, so it outlasts
// this object.
bool SimPlatform::RequestRestart() {
    journal_.Write("restart", {{"privilege", "SeShutdownPrivilege"}, {"request", "reboot"}});
    restartRequested_ = true;
    // Windows ends every program as it restarts: the setup lock goes with this one.
    setupLock_.reset();
    return WriteHostFile(fs::path(pc_) / kRestartMarker, "restart requested by the setup\n", false);
}

// Records the canonical path, one per line, and deletes nothing yet; PlayLogon works through the
// list. A path that Canon cannot resolve is refused before anything is journaled.
bool SimPlatform::DeleteAtRestart(const std::string& path) {
    const std::optional<std::string> canonical = Canon(path);
    if (!canonical) return false;
    journal_.Write("delete-at-restart", {{"path", *canonical}});
    return WriteHostFile(fs::path(pc_) / kDeleteList, *canonical + "\n", true);
}

// Returns the first RunOnce command whose program exists and is no sim script, for the caller to
// start. Nothing is returned both without a restart and when no such command was found; loggedOn_
// tells the two apart.
std::optional<std::string> SimPlatform::PlayLogon() {
    loggedOn_ = false;
    const fs::path marker = fs::path(pc_) / kRestartMarker;
    if (!fs::exists(marker)) return std::nullopt;
    std::error_code ec;
    // Removed at once, so that one restart request gives one logon; the next call without a new
    // request returns early.
    fs::remove(marker, ec);
    loggedOn_ = true;
    journal_.Write("logon", {{"after", "restart"}});
    if (const std::optional<std::string> list = ReadHostFile(fs::path(pc_) / kDeleteList)) {
        for (const std::string& path : SplitLines(*list)) {
            // Failures go into ec and are ignored, so a path that is already gone does not stop
            // the rest of the list.
            if (!path.empty()) fs::remove(HostPath(path), ec);
        }
        fs::remove(fs::path(pc_) / kDeleteList, ec);
    }
    std::vector<RegView> views = {RegView::Normal};
    // On a 64-bit PC the normal view is redirected to the 32-bit keys, so the native RunOnce key
    // needs a pass of its own, after the 32-bit one.
    if (Is64Bit()) views.push_back(RegView::Native64);
    std::optional<std::string> setupCommand;
    for (RegView view : views) {
        const RegKey key{RegRoot::LocalMachine, kRunOnce, view};
        for (const std::string& name : ValueNames(key)) {
            const std::optional<RegValue> value = ReadValue(key, name);
            // Read first, then deleted before anything runs, so an entry is gone even if its
            // program is missing or fails, and an entry the program writes under the same name is
            // not wiped.
            DeleteValue(key, name);
            const std::string command = value ? value->text : "";
            journal_.Write("runonce", {{"name", name}, {"command", command}});
            const std::string program = CommandLineProgram(command);
            const std::optional<std::string> text = FileExists(program) ? ReadFileBytes(program) : std::nullopt;
            if (!text) {
                journal_.Write("runonce", {{"name", name}, {"refused", "file not found"}});
            } else if (text->rfind("#!talvona-sim", 0) == 0) {
                // Passing false for systemProgram keeps a script named like a system tool from
                // being handled as that tool.
                RunProgram(*this, program, Trim(command.substr(ProgramNameEnd(command))), true, false);
            } else if (!setupCommand) {
                setupCommand = command;
            } else {
                // A further setup is not kept for later: its entry is already deleted, and only
                // the journal shows it.
                journal_.Write("runonce", {{"name", name}, {"refused", "one setup per run"}});
            }
        }
    }
    return setupCommand;
}

void SimPlatform::StartAs(const std::string& commandLine) {
    startedAs_ = CommandLineProgram(commandLine);
    commandLine_ = commandLine;
    journal_.Write("start", {{"program", startedAs_}, {"command", commandLine}});
}

}  // namespace talvona::sim
