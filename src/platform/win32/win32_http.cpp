// HTTP of Win32Platform through WinHTTP (winhttp.dll, on Windows since XP SP1, loaded from the system
// folder by full path): HEAD for the headers, GET streamed into a file as it arrives, with time-outs,
// redirects, progress and cancel. Every failure names the call that failed and WinHTTP's code and text;
// the caller names the URL.
#include "platform/win32/win32_platform.h"

#include <algorithm>
#include <vector>

#include "platform/content_length.h"
#include "platform/win32/win32_dynamic_dll.h"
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
        if (handle_ != nullptr) win32::WinHttp().CloseHandle(handle_);
    }
    void reset(HINTERNET handle) {
        if (handle_ != nullptr) win32::WinHttp().CloseHandle(handle_);
        handle_ = handle;
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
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
    {12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
    {12156, "ERROR_WINHTTP_REDIRECT_FAILED"},
    {12175, "ERROR_WINHTTP_SECURE_FAILURE"},
};

// "<call> failed with error <code> (<text>)", the text left out when no message table has one.
std::string CallFailure(const std::string& call, DWORD code) {
    std::string text = CodeText(code);
    for (const CodeName& known : kWinHttpCodeNames) {
        if (text.empty() && known.code == code) text = known.name;
    }
    return call + " failed with error " + std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

// One request: its method, URL, handles and the response being filled in.
class Exchange {
public:
    Exchange(const wchar_t* method, const std::string& url, HttpResponse& response)
        : api_(win32::WinHttp()), method_(method), url_(url), response_(response) {}

    // Records that a call failed with the last error, unless a failure is already recorded; false.
    bool Fail(const char* call) { return FailWith(CallFailure(call, ::GetLastError())); }
    bool FailWith(const std::string& what) {
        if (response_.error.empty()) response_.error = what;
        return false;
    }

    // Connects, sends the request and reads the response headers; false (error recorded) on failure.
    bool Send(const HttpOptions& options) {
        if (api_.dll.module == nullptr) return FailWith(UnusableDll());
        // No proxy: the update server is reached directly, the same way on XP, on 11 and under Wine, and a
        // machine-wide WinHTTP proxy setting left over on a store PC cannot divert or break the download.
        session_.reset(api_.Open(L"TalvonaSetup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session_) return Fail("WinHttpOpen");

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

        connection_.reset(api_.Connect(session_.get(), host.c_str(), parts.nPort, 0));
        if (!connection_) return Fail("WinHttpConnect");
        const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        request_.reset(api_.OpenRequest(connection_.get(), method_, object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
        if (!request_) return Fail("WinHttpOpenRequest");

        const int connectMs = std::max(options.connectTimeoutMs, 1);
        const int readMs = std::max(options.readTimeoutMs, 1);
        if (!api_.SetTimeouts(request_.get(), connectMs, connectMs, readMs, readMs)) {
            return Fail("WinHttpSetTimeouts");
        }
        // The wait for the response headers has a bound of its own (90 s by default); the read time-out
        // is meant to cover it too. Older WinHTTP versions without the option keep their default.
        DWORD responseMs = static_cast<DWORD>(readMs);
        api_.SetOption(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
        if (!options.followRedirects) {
            // The redirect switch of WinHTTP 5.1 (XP); the newer redirect policy option is not on XP.
            DWORD feature = WINHTTP_DISABLE_REDIRECTS;
            if (!api_.SetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature)) {
                return Fail("WinHttpSetOption(WINHTTP_DISABLE_REDIRECTS)");
            }
        }

        if (!api_.SendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
            return Fail("WinHttpSendRequest");
        }
        if (!api_.ReceiveResponse(request_.get(), nullptr)) return Fail("WinHttpReceiveResponse");
        return ReadHeaders();
    }

    // Streams the body into file (named fileName in messages), calling progress after each chunk; false (failure recorded) when the
    // body did not arrive whole.
    bool ReadBody(HANDLE file, const std::string& fileName, const HttpProgress& progress) {
        std::vector<char> buffer(kBufferSize);
        for (;;) {
            DWORD available = 0;
            if (!api_.QueryDataAvailable(request_.get(), &available)) return Fail("WinHttpQueryDataAvailable");
            if (available == 0) break;
            // Ask for a whole buffer rather than what is already there: fewer, larger writes.
            DWORD read = 0;
            if (!api_.ReadData(request_.get(), buffer.data(), kBufferSize, &read)) return Fail("WinHttpReadData");
            if (read == 0) break;
            DWORD written = 0;
            if (!::WriteFile(file, buffer.data(), read, &written, nullptr) || written != read) {
                return FailWith("cannot write " + fileName + ": " + CallFailure("WriteFile", ::GetLastError()));
            }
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
        response.error = "cannot write " + bodyFile + ": " + CallFailure("CreateFile", code);
        return response;
    }
    {
        Exchange exchange(L"GET", url, response);
        if (exchange.Send(options)) exchange.ReadBody(file, bodyFile, progress);
    }
    if (!::CloseHandle(file) && response.error.empty()) {
        response.error = "cannot write " + bodyFile + ": " + CallFailure("CloseHandle", ::GetLastError());
    }
    return response;
}

}  // namespace talvona
