/*
 * Runs the nginx start script as a ListeningProcess and takes the port from the file in workDir.
 */
#include "support/nginx_server.h"

#include <filesystem>

#include "support/listening_process.h"

#ifndef TALVONA_SOURCE_DIR
#error "TALVONA_SOURCE_DIR (the project's source folder) must be defined to find tests/nginx/nginx-server"
#endif

namespace talvona::testing {

NginxServer::NginxServer(const std::string& rootDir, const std::string& workDir) {
    // The folder must exist first, as the script's output file is opened in it.
    std::filesystem::create_directories(workDir);
    process_ = std::make_unique<ListeningProcess>(
        std::vector<std::string>{std::string(TALVONA_SOURCE_DIR) + "/tests/nginx/nginx-server", rootDir, workDir},
        workDir + "/nginx-server.out", workDir + "/port", "NginxServer");
    port_ = process_->Port();
}

// Defined here because the unique_ptr needs the complete ListeningProcess to delete it, and the
// header only declares it.
NginxServer::~NginxServer() = default;

std::string NginxServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace talvona::testing
