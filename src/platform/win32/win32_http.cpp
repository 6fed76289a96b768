// HTTP of Win32Platform through WinHTTP (winhttp.dll, on Windows since XP SP1, loaded from the system
// folder by full path): HEAD for the headers, GET streamed into a file as it arrives, with time-outs,
// redirects, resume, progress and cancel. One session and one connection handle per server serve the
// whole run, so that requests share WinHTTP's kept-alive connections. The blocking calls of the GETs and
// HEADs run on worker threads kept for the server (one per request under way at once: a GET and the HEAD
// sent ahead beside it), while the window's thread serves the window; a cancel closes the request and,
// when the worker stays blocked (a synchronous call that WinHTTP does not end on that close), retires it
// to finish alone with everything it uses, so that the operator never waits for the server; the next
// request gets a new worker.
// Every failure names the call that failed and WinHTTP's code and text; the caller names the URL.
#include "platform/win32/win32_platform.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/certificate_problem.h"
#include "platform/content_length.h"
#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_request_worker.h"
#include "platform/win32/win32_secure_failure.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::SecureFailureFlagsText;
using win32::SecureFailureProblem;
using win32::Widen;

constexpr DWORD kBufferSize = 256 * 1024;

constexpr DWORD kPollMs = 100;  // how often the window's thread looks at a running transfer
// How long a cancelled transfer's worker is given to end after its request was closed, before it is left
// to end alone.
constexpr DWORD kStopGraceMs = 250;

// A WinHTTP request handle, closed when it goes out of scope, or earlier from another thread to cancel
// the call blocking on it (closed once either way).
class NetHandle {
public:
    explicit NetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    NetHandle(const NetHandle&) = delete;
    NetHandle& operator=(const NetHandle&) = delete;
    ~NetHandle() { reset(nullptr); }
    void reset(HINTERNET handle) {
        HINTERNET old = ::InterlockedExchangePointer(&handle_, handle);
        if (old != nullptr) win32::WinHttp().CloseHandle(old);
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET volatile handle_;
};

// The text of a WinHTTP code (12001-12187) lives in winhttp.dll's own message table; other codes
// (a full disk, say) are the system's, which FormatMessage searches next.
std::string CodeText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    const HMODULE winhttp = win32::WinHttp().dll.module;
    if (winhttp != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length = ::FormatMessageW(flags, winhttp, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return Narrow(text);
}

// The names of the WinHTTP codes a download meets, for a winhttp.dll without texts (Wine's has none).
struct CodeName {
    DWORD code;
    const char* name;
};
constexpr CodeName kWinHttpCodeNames[] = {
    {12002, "ERROR_WINHTTP_TIMEOUT"},
    {12004, "ERROR_WINHTTP_INTERNAL_ERROR"},
    {12005, "ERROR_WINHTTP_INVALID_URL"},
    {12006, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME"},
    {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED"},
    {12017, "ERROR_WINHTTP_OPERATION_CANCELLED"},
    {12029, "ERROR_WINHTTP_CANNOT_CONNECT"},
    {12030, "ERROR_WINHTTP_CONNECTION_ERROR"},
    {12037, "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID"},
    {12038, "ERROR_WINHTTP_SECURE_CERT_CN_INVALID"},
    {12045, "ERROR_WINHTTP_SECURE_INVALID_CA"},
    {12057, "ERROR_WINHTTP_SECURE_CERT_REV_FAILED"},
    {12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
    {12156, "ERROR_WINHTTP_REDIRECT_FAILED"},
    {12157, "ERROR_WINHTTP_SECURE_CHANNEL_ERROR"},
    {12169, "ERROR_WINHTTP_SECURE_INVALID_CERT"},
    {12170, "ERROR_WINHTTP_SECURE_CERT_REVOKED"},
    {12175, "ERROR_WINHTTP_SECURE_FAILURE"},
    {12179, "ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE"},
};

// "<call> failed with error <code> (<text>)", the text left out when no message table has one.
std::string CallFailure(const std::string& call, DWORD code) {
    std::string text = CodeText(code);
    for (const CodeName& known : kWinHttpCodeNames) {
        if (text.empty() && known.code == code) text = known.name;
    }
    return call + " failed with error " + std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

// The secure-failure flags that the chain engine finds for an https:// server's certificate and host.
DWORD ChainFlags(PCCERT_CONTEXT certificate, const std::wstring& host) {
    const win32::Crypt32Api& crypt = win32::Crypt32();
    CERT_CHAIN_PARA params = {};
    params.cbSize = sizeof params;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!crypt.GetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &params, 0, nullptr, &chain)) return 0;
    DWORD flags = 0;
    const DWORD trust = chain->TrustStatus.dwErrorStatus;
    if ((trust & CERT_TRUST_IS_NOT_TIME_VALID) != 0) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
    if ((trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
    // The host name, with the chain's own errors (found above) set aside.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    std::wstring name = host;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof status;
    if (crypt.VerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
        const DWORD error = static_cast<DWORD>(status.dwError);
        if (error == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
        if (error == static_cast<DWORD>(CERT_E_EXPIRED)) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
        if (error == static_cast<DWORD>(CERT_E_UNTRUSTEDROOT) || error == static_cast<DWORD>(CERT_E_CHAINING)) {
            flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
        }
    }
    crypt.FreeCertificateChain(chain);
    return flags;
}

// The secure-failure flags of an https:// server's certificate, found on its own after WinHTTP refused the
// connection without saying why (Wine's WinHTTP answers 12157 for every refused certificate and calls no
// status callback), only to name the refusal. A session of its own accepts the certificate long enough
// to read it: its one HEAD's answer is never read and the session ends here, so that no connection
// accepted this way can carry anything the setup uses. 0 when nothing can be told.
DWORD CertificateFlagsOnItsOwn(const std::wstring& host, INTERNET_PORT port, const std::wstring& object, int connectMs,
                               int readMs) {
    const win32::WinHttpApi& api = win32::WinHttp();
    if (api.dll.module == nullptr || win32::Crypt32().dll.module == nullptr) return 0;
    const HINTERNET session = api.Open(L"TalvonaSetup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    const HINTERNET connection = session != nullptr ? api.Connect(session, host.c_str(), port, 0) : nullptr;
    const HINTERNET request = connection != nullptr ? api.OpenRequest(connection, L"HEAD", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)
                                                    : nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                   SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    DWORD size = sizeof certificate;
    if (request != nullptr && api.SetTimeouts(request, connectMs, connectMs, readMs, readMs) &&
        api.SetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore) &&
        api.SendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        !api.QueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size)) {
        certificate = nullptr;
    }
    for (HINTERNET handle : {request, connection, session}) {
        if (handle != nullptr) api.CloseHandle(handle);
    }
    if (certificate == nullptr) return 0;
    const DWORD flags = ChainFlags(certificate, host);
    win32::Crypt32().FreeCertificateContext(certificate);
    return flags;
}

// Keeps the flags of a secure failure in the DWORD that the request's context points to; WinHTTP calls
// it during the failing call, on that call's thread.
void CALLBACK NoteSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || info == nullptr || length < sizeof(DWORD)) return;
    *reinterpret_cast<DWORD*>(context) |= *static_cast<const DWORD*>(info);
}

}  // namespace

namespace win32 {

// One server (host and port) of the run: its connection handle and the workers kept for its requests
// that are idle now.
struct HttpServer {
    HINTERNET connection = nullptr;
    std::vector<std::unique_ptr<RequestWorker>> idleWorkers;
};

// The session of the run and one connection handle per server, opened on first use.
class HttpConnections {
public:
    HttpConnections() = default;
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;
    ~HttpConnections() {
        for (auto& [key, server] : servers_) WinHttp().CloseHandle(server.connection);
        if (session_ != nullptr) WinHttp().CloseHandle(session_);
    }

    // The server host:port with its connection handle; null (the failed call's name in failedCall) when no
    // handle can be had. The server stays where it is for the life of the session.
    HttpServer* Server(const std::wstring& host, INTERNET_PORT port, const char*& failedCall) {
        const WinHttpApi& api = WinHttp();
        if (session_ == nullptr) {
            // No proxy: the update server is reached directly, the same way on XP, on 11 and under Wine, and
            // a machine-wide WinHTTP proxy setting left over on a store PC cannot divert or break the download.
            session_ = api.Open(L"TalvonaSetup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
            if (session_ == nullptr) {
                failedCall = "WinHttpOpen";
                return nullptr;
            }
        }
        const std::wstring key = host + L":" + std::to_wstring(port);
        const auto known = servers_.find(key);
        if (known != servers_.end()) return &known->second;
        const HINTERNET connection = api.Connect(session_, host.c_str(), port, 0);
        if (connection == nullptr) {
            failedCall = "WinHttpConnect";
            return nullptr;
        }
        HttpServer& server = servers_[key];
        server.connection = connection;
        return &server;
    }

    // Whether a GET's body is arriving on a worker: only then has a HEAD sent ahead something to overlap.
    bool bodyArriving = false;

private:
    HINTERNET session_ = nullptr;
    std::map<std::wstring, HttpServer> servers_;
};

}  // namespace win32

namespace {

// The file a GET's body goes into: written by the worker thread, closed by the window's thread under the
// same lock, so that a worker left behind by a cancel finds it closed and writes nothing more.
class BodyFile {
public:
    explicit BodyFile(HANDLE file) : file_(file) { ::InitializeCriticalSection(&lock_); }
    ~BodyFile() {
        Close();
        ::DeleteCriticalSection(&lock_);
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    // Moves to byte at, and cuts the file there when at is 0; the error code, 0 when done.
    DWORD MoveTo(LARGE_INTEGER at) {
        Guard guard(lock_);
        if (file_ == INVALID_HANDLE_VALUE) return ERROR_OPERATION_ABORTED;
        if (!::SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) || (at.QuadPart == 0 && !::SetEndOfFile(file_))) {
            return ::GetLastError();
        }
        return ERROR_SUCCESS;
    }
    // Appends size bytes; the error code, 0 when written whole.
    DWORD Write(const char* data, DWORD size) {
        Guard guard(lock_);
        if (file_ == INVALID_HANDLE_VALUE) return ERROR_OPERATION_ABORTED;
        DWORD written = 0;
        if (!::WriteFile(file_, data, size, &written, nullptr)) return ::GetLastError();
        return written == size ? ERROR_SUCCESS : ERROR_HANDLE_DISK_FULL;
    }
    // Closes the file (once); the error code of the close, 0 when it went well or was done before.
    DWORD Close() {
        Guard guard(lock_);
        if (file_ == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
        const DWORD code = ::CloseHandle(file_) ? ERROR_SUCCESS : ::GetLastError();
        file_ = INVALID_HANDLE_VALUE;
        return code;
    }

private:
    class Guard {
    public:
        explicit Guard(CRITICAL_SECTION& lock) : lock_(lock) { ::EnterCriticalSection(&lock_); }
        ~Guard() { ::LeaveCriticalSection(&lock_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CRITICAL_SECTION& lock_;
    };

    HANDLE file_;
    CRITICAL_SECTION lock_;
};

// One request: its method, URL, request handle and the response being filled in.
class Exchange {
public:
    Exchange(win32::HttpConnections& connections, const wchar_t* method, const std::string& url, HttpResponse& response)
        : api_(win32::WinHttp()), connections_(connections), method_(method), url_(url), response_(response) {}

    // Closes the request from another thread: the call blocking on it returns with an error, and a
    // request not yet opened is not sent.
    void Abort() {
        ::InterlockedExchange(&aborted_, 1);
        request_.reset(nullptr);
    }

    // Records that a call failed with the last error, unless a failure is already recorded; false. A
    // certificate the PC refused is named as such, with the code and the secure-failure flags.
    bool Fail(const char* call) {
        const DWORD code = ::GetLastError();
        std::string raw = CallFailure(call, code);
        if (secureFailure_ != 0) raw += ", secure failure flags " + SecureFailureFlagsText(secureFailure_);
        CertificateProblem problem = SecureFailureProblem(code, secureFailure_);
        const bool unexplained = code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR;
        if (problem == CertificateProblem::None && unexplained && response_.error.empty() &&
            ::InterlockedCompareExchange(&aborted_, 0, 0) == 0) {
            const DWORD found = CertificateFlagsOnItsOwn(host_, port_, object_, connectMs_, readMs_);
            problem = SecureFailureProblem(ERROR_WINHTTP_SECURE_FAILURE, found);
            if (found != 0) raw += "; the certificate checked on its own: " + SecureFailureFlagsText(found);
        }
        if (problem == CertificateProblem::None) return FailWith(raw);
        if (response_.error.empty()) response_.certificate = problem;
        return FailWith(CertificateFailure(problem, raw));
    }
    bool FailWith(const std::string& what) {
        if (response_.error.empty()) response_.error = what;
        return false;
    }

    // Opens the request on the server's connection handle with the options' time-outs, redirects and
    // headers; sends nothing, so it does not block. False (error recorded) on failure.
    bool Open(const HttpOptions& options) {
        if (api_.dll.module == nullptr) return FailWith(UnusableDll());

        const std::wstring wideUrl = Widen(url_);
        URL_COMPONENTS parts = {};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!api_.CrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts)) {
            return Fail("WinHttpCrackUrl");
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
        if (parts.lpszExtraInfo != nullptr) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (object.empty()) object = L"/";
        host_ = host;
        port_ = parts.nPort;
        object_ = object;
        connectMs_ = std::max(options.connectTimeoutMs, 1);
        readMs_ = std::max(options.readTimeoutMs, 1);

        const char* failedCall = "";
        server_ = connections_.Server(host, parts.nPort, failedCall);
        if (server_ == nullptr) return Fail(failedCall);
        const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        request_.reset(api_.OpenRequest(server_->connection, method_, object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
        if (!request_) return Fail("WinHttpOpenRequest");
        // Over TLS, which check refused the certificate comes only to a status callback.
        if (secure != 0) {
            api_.SetStatusCallback(request_.get(), NoteSecureFailure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
        }

        if (!api_.SetTimeouts(request_.get(), connectMs_, connectMs_, readMs_, readMs_)) {
            return Fail("WinHttpSetTimeouts");
        }
        // The wait for the response headers has a bound of its own (90 s by default); the read time-out
        // is meant to cover it too. Older WinHTTP versions without the option keep their default.
        DWORD responseMs = static_cast<DWORD>(readMs_);
        api_.SetOption(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
        if (!options.followRedirects) {
            // The redirect switch of WinHTTP 5.1 (XP); the newer redirect policy option is not on XP.
            DWORD feature = WINHTTP_DISABLE_REDIRECTS;
            if (!api_.SetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature)) {
                return Fail("WinHttpSetOption(WINHTTP_DISABLE_REDIRECTS)");
            }
        }

        // A resumed GET asks for the rest, guarded by the date the HEAD gave (If-Range).
        headers_.clear();
        if (options.resumeFrom > 0) {
            headers_ = L"Range: bytes=" + std::to_wstring(options.resumeFrom) + L"-\r\n";
            if (!options.ifRange.empty()) headers_ += L"If-Range: " + Widen(options.ifRange) + L"\r\n";
        }
        return true;
    }

    // The server of the opened request, whose workers send it.
    win32::HttpServer& Server() const { return *server_; }

    // Sends the opened request and reads the response headers; false (error recorded) on failure.
    bool Send() {
        if (::InterlockedCompareExchange(&aborted_, 0, 0) != 0) return FailWith("cancelled");
        if (!api_.SendRequest(request_.get(), headers_.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers_.c_str(),
                              headers_.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                              reinterpret_cast<DWORD_PTR>(&secureFailure_))) {
            return Fail("WinHttpSendRequest");
        }
        if (!api_.ReceiveResponse(request_.get(), nullptr)) return Fail("WinHttpReceiveResponse");
        return ReadHeaders();
    }

    // Reads a HEAD's answer to its end (it has no body: WinHTTP says so with 0 bytes at once), so that
    // closing the request hands the connection back to WinHTTP's pool for the next request. Left unread,
    // the answer counts as unfinished and the close ends the connection: Wine's WinHTTP does so, and
    // marks the answer finished only in WinHttpReadData, not in WinHttpQueryDataAvailable.
    void EndHead() {
        char none[1];
        DWORD read = 0;
        api_.ReadData(request_.get(), none, sizeof none, &read);
    }

    // Settles whether the body continues the resumeFrom bytes already in file (206 from that very byte)
    // or replaces them (any other answer: a changed file, a server without Range); false (failure
    // recorded) when the file cannot be placed.
    bool PlaceBody(BodyFile& file, const std::string& fileName, int64_t resumeFrom) {
        if (resumeFrom == 0) return true;
        const std::optional<std::pair<int64_t, int64_t>> range =
            response_.status == 206 ? ParseContentRange(Narrow(HeaderText(WINHTTP_QUERY_CONTENT_RANGE).value_or(L"")))
                                    : std::nullopt;
        LARGE_INTEGER at = {};
        if (range && range->first == resumeFrom) {
            response_.resumedFrom = resumeFrom;
            response_.contentLength = range->second;
            at.QuadPart = resumeFrom;
        } else {
            response_.received = 0;
        }
        const DWORD code = file.MoveTo(at);
        if (code != ERROR_SUCCESS) return FailWith("cannot write " + fileName + ": " + CallFailure("SetFilePointerEx", code));
        return true;
    }

    // Streams the body into file (named fileName in messages), telling onChunk the bytes received so far
    // as they arrive; false (failure recorded) when the body did not arrive whole or onChunk said stop.
    // Every byte read is in the file when it returns, so that received counts the file's bytes.
    bool ReadBody(BodyFile& file, const std::string& fileName, const HttpProgress& onChunk) {
        std::vector<char> buffer(kBufferSize);
        // The bytes read into the buffer and not yet written: the file is written a whole buffer at a
        // time, as a read arrives in pieces of a few KiB (Wine's are 8 KiB whatever the line).
        DWORD held = 0;
        const auto writeHeld = [&] {
            if (held == 0) return true;
            const DWORD code = file.Write(buffer.data(), held);
            if (code != ERROR_SUCCESS) return FailWith("cannot write " + fileName + ": " + CallFailure("WriteFile", code));
            response_.received += held;
            held = 0;
            return true;
        };
        for (;;) {
            DWORD available = 0;
            if (!api_.QueryDataAvailable(request_.get(), &available)) {
                Fail("WinHttpQueryDataAvailable");
                writeHeld();  // a cut body keeps what came, for the next attempt to continue
                return false;
            }
            if (available == 0) break;
            // What has arrived, no more: Wine's WinHttpReadData returns only once it has filled the size
            // asked for, which on a slow line held the progress back for a whole buffer's worth.
            DWORD read = 0;
            if (!api_.ReadData(request_.get(), buffer.data() + held, std::min(available, kBufferSize - held), &read)) {
                Fail("WinHttpReadData");
                writeHeld();
                return false;
            }
            if (read == 0) break;
            held += read;
            if (held == kBufferSize && !writeHeld()) return false;
            if (onChunk && !onChunk(response_.received + held)) {
                response_.cancelled = true;
                FailWith("cancelled after " + std::to_string(response_.received + held) + " bytes");
                writeHeld();
                return false;
            }
        }
        if (!writeHeld()) return false;
        if (response_.contentLength >= 0 && response_.received != response_.contentLength) {
            return FailWith("the body ended after " + std::to_string(response_.received) + " of " +
                            std::to_string(response_.contentLength) + " bytes");
        }
        return true;
    }

private:
    std::string UnusableDll() const {
        if (*api_.dll.missing != '\0') {
            return CallFailure(std::string("GetProcAddress(winhttp.dll, ") + api_.dll.missing + ")", api_.dll.error);
        }
        return CallFailure("LoadLibraryEx(" + Narrow(win32::SystemDllPath(L"winhttp.dll")) + ")", api_.dll.error);
    }

    // A response header as text; nothing when the response has none.
    std::optional<std::wstring> HeaderText(DWORD query) {
        DWORD size = 0;
        api_.QueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX);
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (!api_.QueryHeaders(request_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
            return std::nullopt;
        }
        text.resize(size / sizeof(wchar_t));
        return text;
    }

    // Fills status, length, time and a redirect's Location in; false (error recorded) for a length that
    // is not a byte count, so that no body is read against it.
    bool ReadHeaders() {
        DWORD status = 0;
        DWORD size = sizeof status;
        if (api_.QueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            response_.status = static_cast<int>(status);
        }
        // As text: WINHTTP_QUERY_FLAG_NUMBER would cut a length above 4 GiB to 32 bits.
        if (const std::optional<std::wstring> length = HeaderText(WINHTTP_QUERY_CONTENT_LENGTH)) {
            const std::string text = Narrow(*length);
            const std::optional<int64_t> count = ParseContentLength(text);
            if (!count) return FailWith(BadContentLengthError(text));
            response_.contentLength = *count;
        }
        // As sent too: a resumed GET hands it back as If-Range, which the server compares as text.
        if (const std::optional<std::wstring> modified = HeaderText(WINHTTP_QUERY_LAST_MODIFIED)) {
            response_.lastModifiedText = Narrow(*modified);
        }
        SYSTEMTIME utc = {};
        SYSTEMTIME local = {};
        size = sizeof utc;
        if (api_.QueryHeaders(request_.get(), WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                              WINHTTP_HEADER_NAME_BY_INDEX, &utc, &size, WINHTTP_NO_HEADER_INDEX) &&
            ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
            response_.lastModified =
                LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0};
        }
        if (response_.status >= 300 && response_.status < 400) {
            if (const std::optional<std::wstring> location = HeaderText(WINHTTP_QUERY_LOCATION)) {
                response_.location = Narrow(*location);
            }
        }
        if (response_.status >= 400) response_.error = "HTTP " + std::to_string(response_.status);
        return true;
    }

    const win32::WinHttpApi& api_;
    win32::HttpConnections& connections_;
    win32::HttpServer* server_ = nullptr;
    const wchar_t* method_;
    std::string url_;
    HttpResponse& response_;
    NetHandle request_;
    std::wstring headers_;
    LONG volatile aborted_ = 0;
    DWORD secureFailure_ = 0;  // the flags of a secure failure, from NoteSecureFailure
    // The request's server, object and time-outs, for a certificate checked on its own after a refusal.
    std::wstring host_;
    INTERNET_PORT port_ = 0;
    std::wstring object_;
    int connectMs_ = 1;
    int readMs_ = 1;
};

// A GET's blocking part and everything it uses: the request, the body file and the response. The worker
// thread and the window's thread share it; whichever lets go last frees it, so that a worker left behind by
// a cancel can go on alone until WinHTTP ends its call and then touches nothing of the caller's.
class Transfer : public win32::WorkerJob {
public:
    Transfer(win32::HttpConnections& connections, const std::string& url, HANDLE file, const std::string& fileName,
             const HttpOptions& options)
        : file(file), exchange_(connections, L"GET", url, response), fileName_(fileName), options_(options) {
        ::InitializeCriticalSection(&lock_);
        received_ = options.resumeFrom;
        response.received = options.resumeFrom;
    }
    ~Transfer() override { ::DeleteCriticalSection(&lock_); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Opens the request on the window's thread (the connection handles are the window thread's alone).
    bool Open() { return exchange_.Open(options_); }
    win32::HttpServer& Server() const { return exchange_.Server(); }

    // The worker's part: sends the request and streams the body into the file.
    void Run() override {
        if (!exchange_.Send()) return;
        // A redirect's body is not the file: it is left unread, and the file as it was.
        if (response.status >= 300 && response.status < 400) return;
        if (!exchange_.PlaceBody(file, fileName_, options_.resumeFrom)) return;
        exchange_.ReadBody(file, fileName_, [this](int64_t received) {
            ::EnterCriticalSection(&lock_);
            received_ = received;
            const bool go = !stop_;
            ::LeaveCriticalSection(&lock_);
            return go;
        });
    }
    int64_t Received() {
        ::EnterCriticalSection(&lock_);
        const int64_t received = received_;
        ::LeaveCriticalSection(&lock_);
        return received;
    }
    // Asks the worker to stop and closes the request, so that a call waiting for a stalled server returns
    // where WinHTTP allows it.
    void Stop() {
        ::EnterCriticalSection(&lock_);
        stop_ = true;
        ::LeaveCriticalSection(&lock_);
        exchange_.Abort();
    }

    HttpResponse response;  // the worker's; read by the window's thread only once the worker has ended
    BodyFile file;

private:
    Exchange exchange_;
    std::string fileName_;
    HttpOptions options_;
    CRITICAL_SECTION lock_;
    int64_t received_ = 0;
    bool stop_ = false;
};

// A HEAD: its request, opened on the window's thread and sent by a worker, whether it goes ahead or is awaited.
class HeadJob : public win32::WorkerJob {
public:
    HeadJob(win32::HttpConnections& connections, const std::string& url) : exchange_(connections, L"HEAD", url, response) {}
    bool Open(const HttpOptions& options) { return exchange_.Open(options); }
    win32::HttpServer& Server() const { return exchange_.Server(); }
    void Run() override {
        if (exchange_.Send()) exchange_.EndHead();
    }
    void Stop() { exchange_.Abort(); }

    HttpResponse response;  // the worker's; read by the window's thread only once the worker has ended

private:
    Exchange exchange_;
};

// A job on one of its server's kept workers, from its start until it has ended or been given up.
class WorkerRun {
public:
    // Starts job on an idle worker of server, or a new one when none is idle; runs it on the calling
    // thread when no thread can be had.
    WorkerRun(win32::HttpServer& server, std::shared_ptr<win32::WorkerJob> job) : server_(server) {
        if (!server.idleWorkers.empty()) {
            worker_ = std::move(server.idleWorkers.back());
            server.idleWorkers.pop_back();
        } else {
            worker_ = win32::RequestWorker::Start();
        }
        if (worker_) {
            worker_->Begin(std::move(job));
        } else {
            job->Run();
        }
    }
    // The worker goes back to its server when the job has ended; otherwise it is retired and ends alone.
    ~WorkerRun() {
        if (worker_ && worker_->IsIdle()) server_.idleWorkers.push_back(std::move(worker_));
    }
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // Waits up to ms for the job to end while the window's messages wake the caller; true when it has ended.
    bool WaitServingWindow(DWORD ms) {
        if (!worker_) return true;
        const HANDLE idle = worker_->Idle();
        return ::MsgWaitForMultipleObjects(1, &idle, FALSE, ms, QS_ALLINPUT) == WAIT_OBJECT_0;
    }
    // Waits up to ms for the job to end, the window left waiting; true when it has ended.
    bool WaitEnded(DWORD ms) { return !worker_ || ::WaitForSingleObject(worker_->Idle(), ms) == WAIT_OBJECT_0; }

private:
    win32::HttpServer& server_;
    std::unique_ptr<win32::RequestWorker> worker_;
};

// The PendingHead of Win32Platform: a worker sends the HEAD while the window's thread goes on.
class WorkerHead : public PendingHead {
public:
    WorkerHead(Win32Platform& os, std::shared_ptr<HeadJob> job) : os_(os), job_(job), run_(job->Server(), job) {}
    ~WorkerHead() override {
        if (run_.WaitEnded(0)) return;
        // Unanswered: closed, and left to end alone if the close does not end it.
        job_->Stop();
        run_.WaitEnded(kStopGraceMs);
    }
    WorkerHead(const WorkerHead&) = delete;
    WorkerHead& operator=(const WorkerHead&) = delete;

    HttpResponse Wait() override {
        while (!run_.WaitServingWindow(kPollMs)) os_.ProcessMessages();
        return job_->response;
    }

private:
    Win32Platform& os_;
    std::shared_ptr<HeadJob> job_;
    WorkerRun run_;
};

// An answer that is already there: a HEAD that could not even be opened.
class AnsweredHead : public PendingHead {
public:
    explicit AnsweredHead(HttpResponse response) : response_(std::move(response)) {}
    HttpResponse Wait() override { return response_; }

private:
    HttpResponse response_;
};

// A HEAD held back until its answer is awaited, then sent on the waiting thread; dropped, it is never sent.
class HeadOnWait : public PendingHead {
public:
    HeadOnWait(Win32Platform& os, std::string url, const HttpOptions& options)
        : os_(os), url_(std::move(url)), options_(options) {}
    HttpResponse Wait() override { return os_.HttpHead(url_, options_); }

private:
    Win32Platform& os_;
    std::string url_;
    HttpOptions options_;
};

}  // namespace

win32::HttpConnections& Win32Platform::HttpConnections() {
    if (!http_) http_ = std::make_shared<win32::HttpConnections>();
    return *http_;
}

HttpResponse Win32Platform::HttpHead(const std::string& url, const HttpOptions& options) {
    auto job = std::make_shared<HeadJob>(HttpConnections(), url);
    if (!job->Open(options)) return job->response;
    return WorkerHead(*this, std::move(job)).Wait();
}

std::unique_ptr<PendingHead> Win32Platform::HttpHeadAhead(const std::string& url, const HttpOptions& options) {
    // Asked for when no body is arriving (a GET's last progress), it has nothing to overlap: it waits for
    // Wait and goes out then on the connection the GET left, on the worker the GET left.
    if (!HttpConnections().bodyArriving) return std::make_unique<HeadOnWait>(*this, url, options);
    // WinHTTP sends it over another of its kept-alive connections to the server while the first carries
    // the GET.
    auto job = std::make_shared<HeadJob>(HttpConnections(), url);
    if (!job->Open(options)) return std::make_unique<AnsweredHead>(job->response);
    return std::make_unique<WorkerHead>(*this, std::move(job));
}

HttpResponse Win32Platform::HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                                    const HttpProgress& progress) {
    HttpResponse response;
    // A whole body empties the file first (a failed download leaves no stale bytes behind); a resumed one
    // keeps the bytes it continues until the answer says it continues them.
    const bool resuming = options.resumeFrom > 0;
    const HANDLE file = ::CreateFileW(Widen(bodyFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      resuming ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        response.error = "cannot write " + bodyFile + ": " + CallFailure("CreateFile", code);
        return response;
    }
    LARGE_INTEGER size = {};
    if (resuming && (!::GetFileSizeEx(file, &size) || size.QuadPart != options.resumeFrom)) {
        ::CloseHandle(file);
        response.error = "cannot resume " + bodyFile + ": it does not hold the " + std::to_string(options.resumeFrom) + " bytes expected";
        return response;
    }
    const auto transfer = std::make_shared<Transfer>(HttpConnections(), url, file, bodyFile, options);
    bool stopped = false;
    bool ended = true;
    if (transfer->Open()) {
        WorkerRun run(transfer->Server(), transfer);
        // The window's thread serves the window and asks for the progress at least every kPollMs, also
        // while the server sends nothing; a progress that says stop closes the request at once.
        HttpConnections().bodyArriving = true;
        while (!run.WaitServingWindow(kPollMs)) {
            if (!progress) {
                ProcessMessages();
            } else if (!progress(transfer->Received())) {
                stopped = true;
                transfer->Stop();
                break;
            }
        }
        HttpConnections().bodyArriving = false;
        // A worker that the close did not free (Wine ends no synchronous call that way) is retired and
        // ends alone; the file is closed below, so it writes nothing more.
        if (stopped) ended = run.WaitEnded(kStopGraceMs);
    }
    if (ended) {
        response = transfer->response;
    } else {
        response.received = transfer->Received();
    }
    // The last count goes to the progress too, so that it sees every byte before the answer is used.
    if (!stopped && progress && !progress(response.received)) stopped = true;
    if (stopped) {
        response.cancelled = true;
        response.error = "cancelled after " + std::to_string(response.received) + " bytes";
    }
    const DWORD closed = transfer->file.Close();
    if (closed != ERROR_SUCCESS && response.error.empty()) {
        response.error = "cannot write " + bodyFile + ": " + CallFailure("CloseHandle", closed);
    }
    return response;
}

}  // namespace talvona
