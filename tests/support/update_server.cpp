#include "support/update_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef TALVONA_SOURCE_DIR
#error "TALVONA_SOURCE_DIR (the project's source folder) must be defined to find tests/update_server/server.py"
#endif

namespace fs = std::filesystem;

namespace talvona::testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);

std::string MakeTempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("UpdateServer: cannot make a folder in /tmp");
    return pattern;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside the target and renamed over it, so that the server never reads half a file.
void WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("UpdateServer: cannot write " + temporary);
    }
    fs::rename(temporary, path);
}

// The interpreter: TALVONA_PYTHON when set, else the system's python3 (it starts faster than a
// version manager's shim), else python3 from PATH.
std::string Python() {
    if (const char* chosen = std::getenv("TALVONA_PYTHON"); chosen != nullptr && *chosen != '\0') return chosen;
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return "python3";
}

}  // namespace

std::string PercentEncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return encoded;
}

UpdateServer::UpdateServer(std::string rootDir, std::string faultsJson) : root_(std::move(rootDir)) {
    if (root_.empty()) {
        root_ = MakeTempFolder("talvona-update-root");
        ownRoot_ = true;
    }
    fs::create_directories(fs::path(root_) / kCommonFolder);
    fs::create_directories(fs::path(root_) / kProductFolder);
    work_ = MakeTempFolder("talvona-update-server");
    try {
        Start(faultsJson);
    } catch (...) {
        Stop();
        throw;
    }
}

UpdateServer::~UpdateServer() { Stop(); }

void UpdateServer::Start(const std::string& faultsJson) {
    WriteWhole(work_ + "/faults.json", faultsJson.empty() ? "{}" : faultsJson);
    const std::string python = Python();
    const std::string script = std::string(TALVONA_SOURCE_DIR) + "/tests/update_server/server.py";
    const std::string output = work_ + "/server.out";
    std::vector<std::string> args = {python,   script,         "--root",         root_,
                                     "--port", "0",            "--faults",       work_ + "/faults.json",
                                     "--log",  work_ + "/requests.log", "--port-file", work_ + "/port",
                                     "--connection-log", work_ + "/connections.log"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("UpdateServer: fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec. The server dies with the test process,
        // so that a crashed test leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(126);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    const std::string portFile = work_ + "/port";
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("UpdateServer: " + script + " ended before listening (" + python +
                                     "): " + ReadWhole(output));
        }
        const std::string text = ReadWhole(portFile);
        if (!text.empty()) {
            port_ = std::stoi(text);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("UpdateServer: no port from " + script + " within 10 s: " + ReadWhole(output));
}

void UpdateServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }
    std::error_code ignored;
    if (std::getenv("TALVONA_KEEP_SERVER") == nullptr) {
        if (!work_.empty()) fs::remove_all(work_, ignored);
        if (ownRoot_) fs::remove_all(root_, ignored);
    }
}

std::string UpdateServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void UpdateServer::SetFaults(const std::string& json) { WriteWhole(work_ + "/faults.json", json.empty() ? "{}" : json); }

std::vector<std::string> UpdateServer::Requests() const {
    std::vector<std::string> lines;
    std::istringstream log(ReadWhole(work_ + "/requests.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

int UpdateServer::Connections() const {
    const std::string log = ReadWhole(work_ + "/connections.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

std::string UpdateServer::Put(const std::string& relativePath, const std::string& bytes,
                              std::optional<std::time_t> mtime) {
    const fs::path path = fs::path(root_) / relativePath;
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("UpdateServer: cannot write " + path.string());
    }
    if (mtime) {
        const timespec times[2] = {{*mtime, 0}, {*mtime, 0}};
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
            throw std::runtime_error("UpdateServer: cannot set the time of " + path.string());
        }
    }
    return path.string();
}

std::string UpdateServer::PutCommon(const std::string& name, const std::string& bytes,
                                    std::optional<std::time_t> mtime) {
    return Put(std::string(kCommonFolder) + "/" + name, bytes, mtime);
}

std::string UpdateServer::PutProduct(const std::string& name, const std::string& bytes,
                                     std::optional<std::time_t> mtime) {
    return Put(std::string(kProductFolder) + "/" + name, bytes, mtime);
}

std::string UpdateServer::CommonUrl(const std::string& name) const {
    return BaseUrl() + "/" + kCommonFolder + "/" + PercentEncodePath(name);
}

std::string UpdateServer::ProductUrl(const std::string& name) const {
    return BaseUrl() + "/" + kProductFolder + "/" + PercentEncodePath(name);
}

}  // namespace talvona::testing
