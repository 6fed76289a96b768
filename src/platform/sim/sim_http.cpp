#include "platform/sim/sim_http.h"

#include "platform/sim/sim_platform.h"
#include "base/text.h"

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/certificate_problem.h"
#include "platform/content_length.h"

namespace talvona::sim {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// The headers of the last response as sent: libcurl's own reading of Content-Length accepts values a
// 64-bit count cannot hold, and its redirect URL is resolved rather than the Location header itself.
struct RawHeaders {
    int status = 0;
    std::optional<std::string> contentLength;
    std::string contentRange;
    std::string lastModified;
    std::string location;
    char curlError[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure
    bool awaitingAnswer = false;           // a request went out and no response has begun
    bool resendRefused = false;            // libcurl wanted to send that request again
};

struct GetState {
    std::FILE* file = nullptr;
    int64_t resumeFrom = 0;
    bool decided = false;  // whether the body continues the file or replaces it has been settled
    int64_t received = 0;
    int64_t resumedFrom = 0;
    int64_t wholeLength = -1;  // of a resumed body, from its Content-Range
    const RawHeaders* headers = nullptr;
    const HttpProgress* progress = nullptr;
    bool cancelled = false;
    bool writeFailed = false;
};

// Settles, once the response's headers are in, whether the body continues the bytes already in the file
// (206 from the very byte asked for) or replaces them (anything else: a changed file, a server without
// Range). A response that never came leaves the file as it was, so that a later attempt can resume.
bool DecideBody(GetState& state) {
    if (state.decided) return true;
    state.decided = true;
    if (state.resumeFrom == 0) return true;
    const auto range = state.headers->status == 206 ? ParseContentRange(state.headers->contentRange) : std::nullopt;
    if (range && range->first == state.resumeFrom) {
        state.received = state.resumeFrom;
        state.resumedFrom = state.resumeFrom;
        state.wholeLength = range->second;
        return true;
    }
    state.received = 0;
    if (std::fflush(state.file) != 0 || ::ftruncate(::fileno(state.file), 0) != 0 || std::fseek(state.file, 0, SEEK_SET) != 0) {
        state.writeFailed = true;
        return false;
    }
    return true;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<GetState*>(user);
    size_t bytes = size * count;
    // A redirect's body is not the file: the file stays as it was for the GET that follows it.
    if (state->headers->status >= 300 && state->headers->status < 400) return bytes;
    if (!DecideBody(*state)) return 0;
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

// Called by libcurl about once a second even while no byte arrives, so that a stalled server cannot
// keep the operator's cancel waiting.
int TransferTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* state = static_cast<GetState*>(user);
    if (*state->progress && !(*state->progress)(state->received)) {
        state->cancelled = true;
        return 1;
    }
    return 0;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// A HEAD on the second connection, sent from a thread of its own; the thread ends within the HEAD's
// time-outs, so that dropping it unanswered waits no longer than that.
class CurlHeadAhead : public PendingHead {
public:
    CurlHeadAhead(CurlConnection& connection, const std::string& url, const HttpOptions& options)
        : thread_([this, &connection, url, options] { response_ = connection.Head(url, options); }) {}
    ~CurlHeadAhead() override {
        if (thread_.joinable()) thread_.join();
    }
    HttpResponse Wait() override {
        if (thread_.joinable()) thread_.join();
        return response_;
    }

private:
    HttpResponse response_;
    std::thread thread_;  // after response_, which it fills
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
        headers->contentRange.clear();
        headers->lastModified.clear();
        headers->location.clear();
        const size_t space = line.find(' ');
        headers->status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    }
    if (auto length = HeaderValue(line, "Content-Length")) headers->contentLength = *length;
    if (auto range = HeaderValue(line, "Content-Range")) headers->contentRange = *range;
    if (auto modified = HeaderValue(line, "Last-Modified")) headers->lastModified = *modified;
    if (auto location = HeaderValue(line, "Location")) headers->location = *location;
    return size * count;
}

// A request that went out and got no answer is a failed attempt of its own, as on Windows: libcurl would
// send it again on a new connection when the kept-alive one it used dies, so that one more request than
// the attempts counted would reach the server.
int WatchRequests(CURL*, curl_infotype type, char*, size_t, void* user) {
    auto* headers = static_cast<RawHeaders*>(user);
    if (type == CURLINFO_HEADER_OUT) headers->awaitingAnswer = true;
    if (type == CURLINFO_HEADER_IN) headers->awaitingAnswer = false;
    return 0;
}

curl_socket_t OpenUnlessResending(void* user, curlsocktype, curl_sockaddr* address) {
    auto* headers = static_cast<RawHeaders*>(user);
    if (headers->awaitingAnswer) {
        headers->resendRefused = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype, address->protocol);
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

// Which certificate problem libcurl's verification failure was, from the words of its error buffer
// (OpenSSL's verify result, or libcurl's own host name check); None for any other failure.
CertificateProblem CurlCertificateProblem(CURLcode code, const std::string& text) {
    if (code != CURLE_PEER_FAILED_VERIFICATION) return CertificateProblem::None;
    const auto says = [&text](const char* words) { return text.find(words) != std::string::npos; };
    if (says("has expired") || says("not yet valid")) return CertificateProblem::OutsideDates;
    if (says("subject name") && says("match")) return CertificateProblem::WrongHost;
    if (says("issuer") || says("self-signed") || says("self signed") || says("unable to verify")) {
        return CertificateProblem::UntrustedIssuer;
    }
    return CertificateProblem::None;
}

void ReadHeaders(CURL* curl, CURLcode code, const RawHeaders& headers, HttpResponse& response) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    curl_off_t filetime = -1;
    curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &filetime);
    if (filetime >= 0) response.lastModified = HostLocalTime(static_cast<time_t>(filetime));
    response.lastModifiedText = headers.lastModified;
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
    } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
        // libcurl's own text for the code says nothing of which check failed; its error buffer does.
        const std::string raw = "curl error " + std::to_string(code) + ": " + headers.curlError;
        response.certificate = CurlCertificateProblem(code, headers.curlError);
        response.error = CertificateFailure(response.certificate, raw);
    } else if (code != CURLE_OK) {
        response.error = curl_easy_strerror(code);
    } else if (status >= 400) {
        response.error = "HTTP " + std::to_string(status);
    }
}

// What a request that got no answer failed with, whichever way libcurl ended it.
std::string NoAnswerError() { return curl_easy_strerror(CURLE_GOT_NOTHING); }

}  // namespace

LocalTime HostLocalTime(time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

CurlConnection::CurlConnection() {
    static CurlGlobal global;
    curl_ = curl_easy_init();
}

CurlConnection::~CurlConnection() {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

void CurlConnection::Prepare(const std::string& url, const HttpOptions& options, bool head, void* headers) {
    // A reset clears the options of the last request but keeps its connection open for the next.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, headers);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, static_cast<RawHeaders*>(headers)->curlError);
    if (!trustedRoots_.empty()) {
        // The PC's own roots and none of the host's.
        curl_easy_setopt(curl_, CURLOPT_CAINFO, trustedRoots_.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, WatchRequests);
    curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, headers);
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, OpenUnlessResending);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, headers);
    SetTimeouts(curl_, options, head);
}

HttpResponse CurlConnection::Head(const std::string& url, const HttpOptions& options) {
    HttpResponse response;
    if (curl_ == nullptr) {
        response.error = "curl_easy_init failed";
        return response;
    }
    RawHeaders headers;
    Prepare(url, options, true, &headers);
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, DiscardBody);
    ReadHeaders(curl_, curl_easy_perform(curl_), headers, response);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    if (headers.resendRefused) response.error = NoAnswerError();
    return response;
}

HttpResponse CurlConnection::Get(const std::string& url, const HttpOptions& options, const std::string& hostBodyFile,
                                 const HttpProgress& progress) {
    HttpResponse response;
    if (curl_ == nullptr) {
        response.error = "curl_easy_init failed";
        return response;
    }
    RawHeaders headers;
    GetState state;
    state.progress = &progress;
    state.headers = &headers;
    state.resumeFrom = options.resumeFrom;
    state.received = options.resumeFrom;
    // A whole body empties the file first; a resumed one keeps its bytes until the answer says whether
    // it continues them.
    state.file = std::fopen(hostBodyFile.c_str(), options.resumeFrom > 0 ? "r+b" : "wb");
    // libcurl hands over the body in chunks of up to its buffer's size: each goes to the file in one write,
    // with no copy through a buffer of the stream's own.
    if (state.file != nullptr) std::setvbuf(state.file, nullptr, _IONBF, 0);
    if (state.file != nullptr && options.resumeFrom > 0 &&
        (std::fseek(state.file, 0, SEEK_END) != 0 || std::ftell(state.file) != options.resumeFrom)) {
        std::fclose(state.file);
        response.error = "cannot resume " + hostBodyFile + ": it does not hold the " + std::to_string(options.resumeFrom) + " bytes expected";
        return response;
    }
    if (state.file == nullptr) {
        response.error = "cannot write " + hostBodyFile;
        return response;
    }
    Prepare(url, options, false, &headers);
    curl_slist* extra = nullptr;
    if (options.resumeFrom > 0) {
        curl_easy_setopt(curl_, CURLOPT_RANGE, (std::to_string(options.resumeFrom) + "-").c_str());
        if (!options.ifRange.empty()) extra = curl_slist_append(extra, ("If-Range: " + options.ifRange).c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, extra);
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, TransferTick);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 512L * 1024L);
    CURLcode code = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(extra);
    ReadHeaders(curl_, code, headers, response);
    // An answer without a body (an empty file, an error page of none) still settles the file.
    if (headers.status != 0 && (headers.status < 300 || headers.status >= 400)) DecideBody(state);
    if (std::fclose(state.file) != 0 && response.error.empty()) response.error = "cannot write " + hostBodyFile;
    response.received = state.received;
    response.resumedFrom = state.resumedFrom;
    if (state.resumedFrom > 0) response.contentLength = state.wholeLength;
    response.cancelled = state.cancelled;
    if (state.cancelled) response.error = "cancelled";
    if (state.writeFailed) response.error = "cannot write " + hostBodyFile;
    if (headers.resendRefused) response.error = NoAnswerError();
    const bool redirect = response.status >= 300 && response.status < 400;  // its body was not kept
    if (response.error.empty() && !redirect && response.contentLength >= 0 && response.received != response.contentLength) {
        response.error = "body shorter than its Content-Length";
    }
    return response;
}

HttpResponse SimPlatform::HttpHead(const std::string& url, const HttpOptions& options) { return curl_.Head(url, options); }

std::unique_ptr<PendingHead> SimPlatform::HttpHeadAhead(const std::string& url, const HttpOptions& options) {
    return std::make_unique<CurlHeadAhead>(aheadCurl_, url, options);
}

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
    HttpResponse response = curl_.Get(url, options, paths_.ToHost(*c), watched);
    transferFile_.clear();
    return response;
}

std::optional<OperatorLine> SimPlatform::TakeDueTransferAction() {
    if (transferFile_.empty()) return std::nullopt;
    return script_.TakeDuring(transferFile_, transferred_);
}

}  // namespace talvona::sim
