// HTTP for the simulated PC through libcurl: the update server it talks to is a real server.
#pragma once

#include <string>

#include "platform/platform.h"

namespace talvona::sim {

HttpResponse CurlHead(const std::string& url, const HttpOptions& options);
// Streams the body into the host file hostBodyFile.
HttpResponse CurlGet(const std::string& url, const HttpOptions& options, const std::string& hostBodyFile,
                     const HttpProgress& progress);

}  // namespace talvona::sim
