// nginx serving a folder on a free port of 127.0.0.1 (tests/nginx/nginx-server with our configuration),
// owned by a test or a benchmark: started in the constructor, stopped in the destructor. Linux only.
#pragma once

#include <memory>
#include <string>

namespace talvona::testing {

class ListeningProcess;

class NginxServer {
public:
    // Serves rootDir, with nginx's configuration, pid, logs and temporary folders in workDir. Throws
    // std::runtime_error when nginx is missing or does not answer within 10 s.
    NginxServer(const std::string& rootDir, const std::string& workDir);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT", without trailing slash.
    std::string BaseUrl() const;

private:
    std::unique_ptr<ListeningProcess> process_;
    int port_ = 0;
};

}  // namespace talvona::testing
