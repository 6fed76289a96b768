// HTTP for the simulated PC through libcurl: the update server it talks to is a real server.
#pragma once

#include <ctime>
#include <string>

#include "platform/platform.h"

namespace talvona::sim {

// A host time as the PC's local date and time (the host's time zone), to the second.
LocalTime HostLocalTime(time_t time);

HttpResponse CurlHead(const std::string& url, const HttpOptions& options);
// Streams the body into the host file hostBodyFile.
HttpResponse CurlGet(const std::string& url, const HttpOptions& options, const std::string& hostBodyFile,
                     const HttpProgress& progress);

}  // namespace talvona::sim
