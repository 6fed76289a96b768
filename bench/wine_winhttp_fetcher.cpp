// The least a WinHTTP program does to fetch a list of files, timed: the yardstick for the setup's own
// download under wine64 (scripts/bench-wine-download --baseline). One session, one connection handle,
// one thread; per file a HEAD, then a GET whose body goes into a file in reads of 256 KiB. No time-outs,
// dates, free-space checks, log or progress.
//   wine_winhttp_fetcher.exe PRODUCT_FOLDER_URL LIST_FILE TARGET_FOLDER
// LIST_FILE holds one entry a line; TARGET_FOLDER ends with a backslash. Prints "seconds: S" (the
// program's start left out) and exits 1 when a file did not arrive whole.
#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using talvona::win32::WinHttp;
using talvona::win32::WinHttpApi;

constexpr DWORD kReadSize = 256 * 1024;

// Sends one request for object on connection and waits for its headers; the request, or null.
HINTERNET Send(const WinHttpApi& api, HINTERNET connection, const wchar_t* method, const std::wstring& object) {
    HINTERNET request = api.OpenRequest(connection, method, object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (request == nullptr) return nullptr;
    if (!api.SendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !api.ReceiveResponse(request, nullptr)) {
        api.CloseHandle(request);
        return nullptr;
    }
    return request;
}

DWORD Status(const WinHttpApi& api, HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    api.QueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                     &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// A HEAD read to its end, so that its connection goes back to WinHTTP's pool; true on 200.
bool Head(const WinHttpApi& api, HINTERNET connection, const std::wstring& object) {
    HINTERNET request = Send(api, connection, L"HEAD", object);
    if (request == nullptr) return false;
    const bool found = Status(api, request) == 200;
    char none[1];
    DWORD read = 0;
    api.ReadData(request, none, sizeof none, &read);
    api.CloseHandle(request);
    return found;
}

// A GET whose body goes into the file at path; true when a 200's body was written whole.
bool Get(const WinHttpApi& api, HINTERNET connection, const std::wstring& object, const std::wstring& path,
         std::vector<char>& buffer) {
    HINTERNET request = Send(api, connection, L"GET", object);
    if (request == nullptr) return false;
    bool whole = Status(api, request) == 200;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    whole = whole && file != INVALID_HANDLE_VALUE;
    for (DWORD read = 0; whole; ) {
        whole = api.ReadData(request, buffer.data(), kReadSize, &read) != FALSE;
        if (!whole || read == 0) break;
        DWORD written = 0;
        whole = ::WriteFile(file, buffer.data(), read, &written, nullptr) && written == read;
    }
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    api.CloseHandle(request);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: wine_winhttp_fetcher PRODUCT_FOLDER_URL LIST_FILE TARGET_FOLDER\n");
        return 2;
    }
    using talvona::win32::Widen;
    const std::wstring folderUrl = Widen(argv[1]);
    const std::wstring target = Widen(argv[3]);
    std::vector<std::wstring> entries;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries.push_back(Widen(line));
    }

    const WinHttpApi& api = WinHttp();
    if (api.dll.module == nullptr) {
        std::fprintf(stderr, "winhttp.dll is unusable (error %lu)\n", static_cast<unsigned long>(api.dll.error));
        return 1;
    }
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!api.CrackUrl(folderUrl.c_str(), static_cast<DWORD>(folderUrl.size()), 0, &parts)) {
        std::fprintf(stderr, "not a URL: %s\n", argv[1]);
        return 2;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring folder(parts.lpszUrlPath, parts.dwUrlPathLength);

    const auto start = std::chrono::steady_clock::now();
    HINTERNET session = api.Open(L"TalvonaBench", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connection = session == nullptr ? nullptr : api.Connect(session, host.c_str(), parts.nPort, 0);
    std::vector<char> buffer(kReadSize);
    size_t fetched = 0;
    for (const std::wstring& entry : entries) {
        if (connection == nullptr) break;
        const std::wstring object = folder + entry;
        if (Head(api, connection, object) && Get(api, connection, object, target + entry, buffer)) ++fetched;
    }
    if (connection != nullptr) api.CloseHandle(connection);
    if (session != nullptr) api.CloseHandle(session);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fetched != entries.size()) {
        std::fprintf(stderr, "%zu of %zu files arrived\n", fetched, entries.size());
        return 1;
    }
    std::printf("seconds: %.2f\n", seconds);
    return 0;
}
