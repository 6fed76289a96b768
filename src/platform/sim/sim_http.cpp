#include "platform/sim/sim_http.h"

#include "platform/sim/sim_platform.h"
#include "services/text.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "platform/content_length.h"

namespace talvona::sim {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct GetState {
    std::FILE* file = nullptr;
    int64_t received = 0;
    const HttpProgress* progress = nullptr;
    bool cancelled = false;
    bool writeFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<GetState*>(user);
    size_t bytes = size * count;
    if (std::fwrite(data, 1, bytes, state->file) != bytes) {
        state->writeFailed = true;
        return 0;
    }
    state->received += static_cast<int64_t>(bytes);
    if (*state->progress && !(*state->progress)(state->received)) {
        state->cancelled = true;
        return 0;
    }
    return bytes;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// The headers of the last response as sent: libcurl's own reading of Content-Length accepts values a
// 64-bit count cannot hold, and its redirect URL is resolved rather than the Location header itself.
struct RawHeaders {
    std::optional<std::string> contentLength;
    std::string location;
    char curlError[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure
};

// The value of a "Name: value" header line when its name is name (compared without case), else nothing.
std::optional<std::string> HeaderValue(const std::string& line, const std::string& name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i]))) {
            return std::nullopt;
        }
    }
    const size_t first = line.find_first_not_of(" \t", name.size() + 1);
    const size_t last = line.find_last_not_of(" \t\r\n");
    if (first == std::string::npos || last == std::string::npos || last < first) return std::string();
    return line.substr(first, last - first + 1);
}

size_t KeepHeader(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<RawHeaders*>(user);
    const std::string line(data, size * count);
    // Each response of a redirect chain starts with its status line: only the last one counts.
    if (line.rfind("HTTP/", 0) == 0) {
        headers->contentLength.reset();
        headers->location.clear();
    }
    if (auto length = HeaderValue(line, "Content-Length")) headers->contentLength = *length;
    if (auto location = HeaderValue(line, "Location")) headers->location = *location;
    return size * count;
}

// The read time-out as curl knows it: the transfer stalls below 1 byte a second for that long.
void SetTimeouts(CURL* curl, const HttpOptions& options, bool head) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    long readSeconds = (options.readTimeoutMs + 999) / 1000;
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, readSeconds < 1 ? 1L : readSeconds);
    // A response that never starts is a read time-out too; headers-only requests get one overall bound.
    if (head) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.connectTimeoutMs + options.readTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
}

void ReadHeaders(CURL* curl, CURLcode code, const RawHeaders& headers, HttpResponse& response) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    curl_off_t filetime = -1;
    curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &filetime);
    if (filetime >= 0) response.lastModified = HostLocalTime(static_cast<time_t>(filetime));
    if (status >= 300 && status < 400) response.location = headers.location;
    if (headers.contentLength) {
        const std::optional<int64_t> length = ParseContentLength(*headers.contentLength);
        if (!length) {
            response.error = BadContentLengthError(*headers.contentLength);
            return;
        }
        response.contentLength = *length;
    }
    // libcurl refuses some lengths (a negative one) before any header reaches KeepHeader.
    if (code == CURLE_WEIRD_SERVER_REPLY && std::string(headers.curlError).find("Content-Length") != std::string::npos) {
        response.error = "the Content-Length header is not a byte count (" + std::string(headers.curlError) + ")";
    } else if (code != CURLE_OK) {
        response.error = curl_easy_strerror(code);
    } else if (status >= 400) {
        response.error = "HTTP " + std::to_string(status);
    }
}

CURL* NewCurl(const std::string& url, const HttpOptions& options, bool head, RawHeaders& headers) {
    static CurlGlobal global;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, headers.curlError);
    SetTimeouts(curl, options, head);
    return curl;
}

}  // namespace

LocalTime HostLocalTime(time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

HttpResponse CurlHead(const std::string& url, const HttpOptions& options) {
    HttpResponse response;
    RawHeaders headers;
    CURL* curl = NewCurl(url, options, true, headers);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    ReadHeaders(curl, curl_easy_perform(curl), headers, response);
    curl_easy_cleanup(curl);
    return response;
}

HttpResponse CurlGet(const std::string& url, const HttpOptions& options, const std::string& hostBodyFile,
                     const HttpProgress& progress) {
    HttpResponse response;
    GetState state;
    state.progress = &progress;
    state.file = std::fopen(hostBodyFile.c_str(), "wb");
    if (state.file == nullptr) {
        response.error = "cannot write " + hostBodyFile;
        return response;
    }
    std::setvbuf(state.file, nullptr, _IOFBF, 1 << 20);
    RawHeaders headers;
    CURL* curl = NewCurl(url, options, false, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
    CURLcode code = curl_easy_perform(curl);
    ReadHeaders(curl, code, headers, response);
    curl_easy_cleanup(curl);
    if (std::fclose(state.file) != 0 && response.error.empty()) response.error = "cannot write " + hostBodyFile;
    response.received = state.received;
    response.cancelled = state.cancelled;
    if (state.cancelled) response.error = "cancelled";
    if (state.writeFailed) response.error = "cannot write " + hostBodyFile;
    if (response.error.empty() && response.contentLength >= 0 && response.received != response.contentLength) {
        response.error = "body shorter than its Content-Length";
    }
    return response;
}

HttpResponse SimPlatform::HttpHead(const std::string& url, const HttpOptions& options) { return CurlHead(url, options); }

HttpResponse SimPlatform::HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                                  const HttpProgress& progress) {
    auto c = Canon(bodyFile);
    if (!c || !CheckWritableTarget(*c)) {
        HttpResponse refused;
        refused.error = "cannot write " + bodyFile + ": " + SystemMessage(lastError_);
        return refused;
    }
    // The operator may act once this file has come far enough (operator script: during).
    transferFile_ = ExtractFileName(*c);
    if (EqualsNoCase(transferFile_.substr(transferFile_.size() > 5 ? transferFile_.size() - 5 : 0), ".part")) {
        transferFile_.resize(transferFile_.size() - 5);
    }
    transferred_ = 0;
    const HttpProgress watched = [this, &progress](int64_t received) {
        transferred_ = received;
        return !progress || progress(received);
    };
    HttpResponse response = CurlGet(url, options, paths_.ToHost(*c), watched);
    transferFile_.clear();
    return response;
}

std::optional<OperatorLine> SimPlatform::TakeDueTransferAction() {
    if (transferFile_.empty()) return std::nullopt;
    return script_.TakeDuring(transferFile_, transferred_);
}

}  // namespace talvona::sim
