/*
 * Forks and executes a helper program, then polls its port file until a number appears, the
 * program ends or the time runs out. The constructor returns only with a port in hand, so callers
 * can connect at once. Stop ends the child and reaps it; it serves both the destructor and the
 * constructor's timeout.
 */
#include "support/listening_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvona::testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);

}  // namespace

std::string TestPython() {
    // A variable that is set but empty counts as not set.
    if (const char* chosen = std::getenv("TALVONA_PYTHON"); chosen != nullptr && *chosen != '\0') return chosen;
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return "python3";
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ListeningProcess::ListeningProcess(std::vector<std::string> args, const std::string& outputFile,
                                   const std::string& portFile, const std::string& what) {
    std::string command;
    // The joined command is only for error messages; the program gets its arguments separately, so
    // blanks in them need no quoting.
    for (const std::string& arg : args) command += (command.empty() ? "" : " ") + arg;
    // The pointers refer to the strings in args and end with a null, as execvp requires. The list
    // is built before the fork because the child must not allocate memory.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // A port file left by an earlier run would pass for this one's before the program has listened.
    unlink(portFile.c_str());
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(what + ": fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec. The program dies with the test process,
        // so that a crashed test leaves nothing listening behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, its death signal would never come; a
        // changed parent pid reveals that.
        if (getppid() != parent) _exit(126);
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        execvp(argv[0], argv.data());
        // Reached only when execvp failed; the parent then sees the child end before listening.
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the result is 0 while the child runs and its pid once it has ended and been
        // reaped. The pid may then be reused, hence the reset to -1.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(what + ": " + command + " ended before listening: " + ReadWholeFile(outputFile));
        }
        const std::string text = ReadWholeFile(portFile);
        // Empty text means that the file is absent or has nothing in it yet, so the loop goes on.
        if (!text.empty()) {
            port_ = std::stoi(text);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The destructor does not run after a throw from here, so the child is stopped explicitly.
    Stop();
    throw std::runtime_error(what + ": no port from " + command + " within 10 s: " + ReadWholeFile(outputFile));
}

ListeningProcess::~ListeningProcess() { Stop(); }

void ListeningProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught, so the wait that follows may block; it reaps the child.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

}  // namespace talvona::testing
