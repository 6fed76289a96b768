// HTTP for the simulated PC through libcurl: the update server it talks to is a real server.
#pragma once

#include <curl/curl.h>

#include <ctime>
#include <string>

#include "platform/platform.h"

namespace talvona::sim {

// A host time as the PC's local date and time (the host's time zone), to the second.
LocalTime HostLocalTime(time_t time);

// One libcurl handle kept for the run: the HEAD and the GET of a file, and the files after it, go over one
// kept-alive HTTP/1.1 connection per server; one the server has closed is opened again by libcurl.
class CurlConnection {
public:
    CurlConnection();
    ~CurlConnection();
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    // An https:// server is trusted when its chain ends in a certificate of this PEM file (a host path);
    // empty, the default: in the host's trusted roots.
    void TrustRoots(const std::string& pemFile) { trustedRoots_ = pemFile; }

    HttpResponse Head(const std::string& url, const HttpOptions& options);
    // Streams the body into the host file hostBodyFile (emptied, or continued from options.resumeFrom).
    HttpResponse Get(const std::string& url, const HttpOptions& options, const std::string& hostBodyFile,
                     const HttpProgress& progress);

private:
    void Prepare(const std::string& url, const HttpOptions& options, bool head, void* headers);
    CURL* curl_;
    std::string trustedRoots_;
};

}  // namespace talvona::sim
