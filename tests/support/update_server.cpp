/*
 * Runs the Python test server over a folder and lets tests fill that folder, set faults and read
 * back what was requested. The constructor prepares the folders, then Start() launches the process
 * and takes its port, from which the URLs are built. After that both sides meet in the work
 * folder: faults.json goes to the server, and its request and connection logs are read from there.
 * TestCertificates is separate and keeps a script's certificates in a folder for as long as the
 * object lives.
 */
#include "support/update_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/listening_process.h"

#ifndef TALVONA_SOURCE_DIR
#error "TALVONA_SOURCE_DIR (the project's source folder) must be defined to find tests/update_server/server.py"
#endif

namespace fs = std::filesystem;

namespace talvona::testing {
namespace {

// mkdtemp writes the chosen name over the X's, so the pattern returned is the real path of the new
// folder.
std::string MakeTempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("UpdateServer: cannot make a folder in /tmp");
    return pattern;
}

// Written beside the target and renamed over it, so that the server never reads half a file.
void WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("UpdateServer: cannot write " + temporary);
    }
    // The stream was closed at the end of the block above, so its buffered bytes are written out
    // before the file takes the target's name.
    fs::rename(temporary, path);
}

}  // namespace

// Encodes bytes, not characters: a space becomes %20 and 한 (ED 95 9C) becomes %ED%95%9C. Slashes
// stay, so subfolders survive. Pass an unencoded path, as a percent sign itself turns into %25.
std::string PercentEncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, because where char is signed a byte above 0x7F would be negative and c >> 4 would
    // index before the table.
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

UpdateServer::UpdateServer(std::string rootDir, std::string faultsJson)
    : UpdateServer(std::move(rootDir), std::move(faultsJson), std::optional<TlsIdentity>()) {}

UpdateServer::UpdateServer(std::string rootDir, std::string faultsJson, TlsIdentity tls)
    : UpdateServer(std::move(rootDir), std::move(faultsJson), std::optional<TlsIdentity>(std::move(tls))) {}

// The other two constructors delegate here. An empty rootDir asks for a temporary root, which
// ownRoot_ marks for removal in Stop(); a root given by the caller is left in place.
UpdateServer::UpdateServer(std::string rootDir, std::string faultsJson, std::optional<TlsIdentity> tls)
    : root_(std::move(rootDir)), tls_(std::move(tls)) {
    if (root_.empty()) {
        root_ = MakeTempFolder("talvona-update-root");
        ownRoot_ = true;
    }
    fs::create_directories(fs::path(root_) / kCommonFolder);
    fs::create_directories(fs::path(root_) / kProductFolder);
    work_ = MakeTempFolder("talvona-update-server");
    // The destructor does not run for an object whose constructor threw, so the folders made above
    // are removed here.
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
    const std::string script = std::string(TALVONA_SOURCE_DIR) + "/tests/update_server/server.py";
    // Port 0 lets the system choose a free port, so servers running at once do not collide. The
    // port file tells which one it was.
    std::vector<std::string> command{TestPython(), script, "--root", root_, "--port", "0", "--faults", work_ + "/faults.json",
                                     "--log", work_ + "/requests.log", "--port-file", work_ + "/port",
                                     "--connection-log", work_ + "/connections.log"};
    if (tls_) command.insert(command.end(), {"--tls-cert", tls_->certificate, "--tls-key", tls_->key});
    process_ = std::make_unique<ListeningProcess>(command, work_ + "/server.out", work_ + "/port", "UpdateServer");
    port_ = process_->Port();
}

// The process ends first, so the server is no longer using the folders when they go. This also
// works after a failed Start(), when there may be no process. TALVONA_KEEP_SERVER, set to any
// value, keeps both folders.
void UpdateServer::Stop() {
    process_.reset();
    std::error_code ignored;
    if (std::getenv("TALVONA_KEEP_SERVER") == nullptr) {
        if (!work_.empty()) fs::remove_all(work_, ignored);
        if (ownRoot_) fs::remove_all(root_, ignored);
    }
}

// A TLS client checks the certificate against the host in the URL, so the certificate has to cover
// the name localhost.
std::string UpdateServer::BaseUrl() const {
    return (tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
}

TestCertificates::TestCertificates() : folder_(MakeTempFolder("talvona-certificates")) {
    const std::string script = std::string(TALVONA_SOURCE_DIR) + "/tests/update_server/make-test-certificates";
    const std::string command = "'" + script + "' '" + folder_ + "' >'" + folder_ + "/make.out' 2>&1";
    if (std::system(command.c_str()) != 0) {
        // The output lies in the folder about to be removed, so it is read first. The removal is
        // needed here because the destructor will not run after the throw.
        const std::string output = ReadWholeFile(folder_ + "/make.out");
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw std::runtime_error("TestCertificates: " + script + " failed: " + output);
    }
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// Replaces the whole set of faults rather than adding to it; an empty string clears it.
void UpdateServer::SetFaults(const std::string& json) { WriteWhole(work_ + "/faults.json", json.empty() ? "{}" : json); }

std::vector<std::string> UpdateServer::Requests() const {
    std::vector<std::string> lines;
    std::istringstream log(ReadWholeFile(work_ + "/requests.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

// Counts line ends, so an entry counts once its line is complete, and a log that does not exist
// yet gives 0.
int UpdateServer::Connections() const {
    const std::string log = ReadWholeFile(work_ + "/connections.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

// The path must be relative, as joining an absolute one would discard root_. Missing parent
// folders are made, and an existing file is overwritten.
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
        // Sets access and modification time alike, to the whole second. This has to follow the
        // closing of the stream, since a later flush would set the modification time to now.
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

// Takes the same plain name as PutCommon() and encodes it only for the URL: "a b.txt" ends as
// a%20b.txt.
std::string UpdateServer::CommonUrl(const std::string& name) const {
    return BaseUrl() + "/" + kCommonFolder + "/" + PercentEncodePath(name);
}

std::string UpdateServer::ProductUrl(const std::string& name) const {
    return BaseUrl() + "/" + kProductFolder + "/" + PercentEncodePath(name);
}

}  // namespace talvona::testing
