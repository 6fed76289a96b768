// HTTP of Win32Platform through WinHTTP (winhttp.dll, on Windows since XP SP1, so imported directly):
// HEAD for the headers, GET streamed into a file as it arrives, with time-outs, redirects, progress
// and cancel. Every failure names the request, the call that failed and WinHTTP's code and text.
#include "platform/win32/win32_platform.h"

#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::Widen;

constexpr DWORD kBufferSize = 256 * 1024;

// A WinHTTP handle (session, connection or request), closed when it goes out of scope.
class NetHandle {
public:
    explicit NetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    NetHandle(const NetHandle&) = delete;
    NetHandle& operator=(const NetHandle&) = delete;
    ~NetHandle() {
        if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
    }
    void reset(HINTERNET handle) {
        if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
        handle_ = handle;
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

// The text of a WinHTTP code (12001-12187) lives in winhttp.dll's own message table; other codes
// (a full disk, say) are the system's.
std::string CodeText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    const HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll");
    if (winhttp != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length = ::FormatMessageW(flags, winhttp, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return Narrow(text);
}

// One request: what it is (for messages), its handles and the response being filled in.
class Exchange {
public:
    Exchange(const wchar_t* method, const std::string& url, HttpResponse& response)
        : method_(method), url_(url), response_(response) {}

    // Records that a call failed with the last error, unless a failure is already recorded; false.
    bool Fail(const char* call) {
        const DWORD code = ::GetLastError();
        const std::string text = CodeText(code);
        return FailWith(std::string(call) + " failed with error " + std::to_string(code) +
                        (text.empty() ? "" : " (" + text + ")"));
    }
    bool FailWith(const std::string& what) {
        if (response_.error.empty()) response_.error = Narrow(method_) + " " + url_ + ": " + what;
        return false;
    }

    // Connects, sends the request and reads the response headers; false (error recorded) on failure.
    bool Send(const HttpOptions& options) {
        // No proxy: the update server is reached directly, the same way on XP, on 11 and under Wine, and a
        // machine-wide WinHTTP proxy setting left over on a store PC cannot divert or break the download.
        session_.reset(::WinHttpOpen(L"TalvonaSetup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session_) return Fail("WinHttpOpen");

        const std::wstring wideUrl = Widen(url_);
        URL_COMPONENTS parts = {};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!::WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts)) {
            return Fail("WinHttpCrackUrl");
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
        if (parts.lpszExtraInfo != nullptr) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (object.empty()) object = L"/";

        connection_.reset(::WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
        if (!connection_) return Fail("WinHttpConnect");
        const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        request_.reset(::WinHttpOpenRequest(connection_.get(), method_, object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
        if (!request_) return Fail("WinHttpOpenRequest");

        const int connectMs = std::max(options.connectTimeoutMs, 1);
        const int readMs = std::max(options.readTimeoutMs, 1);
        if (!::WinHttpSetTimeouts(request_.get(), connectMs, connectMs, readMs, readMs)) {
            return Fail("WinHttpSetTimeouts");
        }
        // The wait for the response headers has a bound of its own (90 s by default); the read time-out
        // is meant to cover it too. Older WinHTTP versions without the option keep their default.
        DWORD responseMs = static_cast<DWORD>(readMs);
        ::WinHttpSetOption(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
        if (!options.followRedirects) {
            // The redirect switch of WinHTTP 5.1 (XP); the newer redirect policy option is not on XP.
            DWORD feature = WINHTTP_DISABLE_REDIRECTS;
            if (!::WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature)) {
                return Fail("WinHttpSetOption(WINHTTP_DISABLE_REDIRECTS)");
            }
        }

        if (!::WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
            return Fail("WinHttpSendRequest");
        }
        if (!::WinHttpReceiveResponse(request_.get(), nullptr)) return Fail("WinHttpReceiveResponse");
        ReadHeaders();
        return true;
    }

    // Streams the body into file, calling progress after each chunk; false (failure recorded) when the
    // body did not arrive whole.
    bool ReadBody(HANDLE file, const HttpProgress& progress) {
        std::vector<char> buffer(kBufferSize);
        for (;;) {
            DWORD available = 0;
            if (!::WinHttpQueryDataAvailable(request_.get(), &available)) return Fail("WinHttpQueryDataAvailable");
            if (available == 0) break;
            // Ask for a whole buffer rather than what is already there: fewer, larger writes.
            DWORD read = 0;
            if (!::WinHttpReadData(request_.get(), buffer.data(), kBufferSize, &read)) return Fail("WinHttpReadData");
            if (read == 0) break;
            DWORD written = 0;
            if (!::WriteFile(file, buffer.data(), read, &written, nullptr) || written != read) return Fail("WriteFile");
            response_.received += read;
            if (progress && !progress(response_.received)) {
                response_.cancelled = true;
                return FailWith("cancelled after " + std::to_string(response_.received) + " bytes");
            }
        }
        if (response_.contentLength >= 0 && response_.received != response_.contentLength) {
            return FailWith("the body ended after " + std::to_string(response_.received) + " of " +
                            std::to_string(response_.contentLength) + " bytes");
        }
        return true;
    }

private:
    void ReadHeaders() {
        DWORD status = 0;
        DWORD size = sizeof status;
        if (::WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            response_.status = static_cast<int>(status);
        }
        // As text: WINHTTP_QUERY_FLAG_NUMBER would cut a length above 4 GiB to 32 bits.
        wchar_t length[32] = {};
        size = sizeof length;
        if (::WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length,
                                  &size, WINHTTP_NO_HEADER_INDEX)) {
            int64_t value = 0;
            bool digits = length[0] != L'\0';
            for (const wchar_t* c = length; *c != L'\0'; ++c) {
                if (*c < L'0' || *c > L'9') digits = false;
                else value = value * 10 + (*c - L'0');
            }
            if (digits) response_.contentLength = value;
        }
        SYSTEMTIME utc = {};
        SYSTEMTIME local = {};
        size = sizeof utc;
        if (::WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &utc, &size, WINHTTP_NO_HEADER_INDEX) &&
            ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
            response_.lastModified =
                LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0};
        }
        if (response_.status >= 400) response_.error = "HTTP " + std::to_string(response_.status);
    }

    const wchar_t* method_;
    std::string url_;
    HttpResponse& response_;
    NetHandle session_;
    NetHandle connection_;
    NetHandle request_;
};

}  // namespace

HttpResponse Win32Platform::HttpHead(const std::string& url, const HttpOptions& options) {
    HttpResponse response;
    Exchange exchange(L"HEAD", url, response);
    exchange.Send(options);
    return response;
}

HttpResponse Win32Platform::HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                                    const HttpProgress& progress) {
    HttpResponse response;
    // The file is created (or emptied) first: a download that fails leaves no stale bytes behind.
    const HANDLE file = ::CreateFileW(Widen(bodyFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        response.error = "GET " + url + ": cannot write " + bodyFile + ": error " + std::to_string(code) + " (" +
                         SystemMessage(code) + ")";
        return response;
    }
    {
        Exchange exchange(L"GET", url, response);
        if (exchange.Send(options)) exchange.ReadBody(file, progress);
    }
    if (!::CloseHandle(file) && response.error.empty()) {
        response.error = "GET " + url + ": cannot write " + bodyFile + ": error " + std::to_string(::GetLastError());
    }
    return response;
}

}  // namespace talvona
