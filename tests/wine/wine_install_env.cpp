#include "wine/wine_install_env.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/win32/win32_text.h"

namespace talvona::wine {
namespace {

using win32::Narrow;
using win32::Widen;

const char* KindName(BoxKind kind) {
    switch (kind) {
        case BoxKind::Information: return "information";
        case BoxKind::Error: return "error";
        case BoxKind::Question: return "question";
    }
    return "?";
}

std::string Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::string() : Narrow(value, length);
}

// A name no other object of this run, nor of an earlier run, uses.
std::string UniqueName(const char* prefix) {
    static std::atomic<unsigned> counter{0};
    return prefix + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) + "-" +
           std::to_string(++counter);
}

std::wstring Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return Widen(path);
}

void MakeParents(const std::wstring& file) {
    for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1)) {
        ::CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
    }
}

void WriteWhole(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + Narrow(path));
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + Narrow(path));
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

std::string MultiByte(UINT codePage, const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

bool RecordingPlatform::MessageBox(const std::string& text, const std::string& title, BoxKind kind) {
    boxes.push_back({kind, title, text});
    if (kind != BoxKind::Question || answers_.empty()) return false;
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

std::string Describe(const std::vector<RecordingPlatform::Box>& boxes) {
    std::string out;
    for (const auto& box : boxes) out += std::string("\n  ") + KindName(box.kind) + " [" + box.title + "] " + box.text;
    return out.empty() ? "\n  (no message box)" : out;
}

DriveFolder::DriveFolder() {
    ::CreateDirectoryW(L"C:\\TalvonaWineTests", nullptr);
    path_ = "C:\\TalvonaWineTests\\설치시험-" + UniqueName("") + "\\";
    if (!::CreateDirectoryW(Widen(path_).c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

DriveFolder::~DriveFolder() { RemoveTree(Widen(path_.substr(0, path_.size() - 1))); }

std::optional<TestServer> TestServer::Open(std::string& whyNot) {
    const std::string url = Environment(L"TALVONA_TEST_SERVER_URL");
    const std::string folder = Environment(L"TALVONA_TEST_SERVER_DIR");
    if (url.empty() || folder.empty()) {
        whyNot = "no test update server: run through scripts/test-wine-install, which starts one and names it in "
                 "TALVONA_TEST_SERVER_URL and TALVONA_TEST_SERVER_DIR";
        return std::nullopt;
    }
    return TestServer(url, folder, UniqueName("w"));
}

std::string TestServer::FullPath(const std::string& entry) const {
    return "/" + tree_ + "/FTP/Update/ZentraVelmora/Setup/" + entry;
}

void TestServer::PutProduct(const std::string& entry, const std::string& bytes, const LocalTime& modified) const {
    const std::wstring full = Backslashed(folder_ + "\\root" + FullPath(entry));
    MakeParents(full);
    WriteWhole(full, bytes);
    // The server announces the file's last-write time; it is set from local time by the system's own
    // time zone rules, independently of the layer under test.
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(modified.year);
    local.wMonth = static_cast<WORD>(modified.month);
    local.wDay = static_cast<WORD>(modified.day);
    local.wHour = static_cast<WORD>(modified.hour);
    local.wMinute = static_cast<WORD>(modified.minute);
    local.wSecond = static_cast<WORD>(modified.second);
    SYSTEMTIME utc = {};
    FILETIME written = {};
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !::SystemTimeToFileTime(&utc, &written)) {
        throw std::runtime_error("cannot convert the time for " + entry);
    }
    const HANDLE file = ::CreateFileW(full.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const BOOL ok = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &written);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot set the time of " + entry);
}

void TestServer::SetFaults(const std::string& json) const {
    // Written beside and renamed over, so that the server never reads half a file.
    const std::wstring target = Backslashed(folder_ + "\\faults.json");
    WriteWhole(target + L".tmp", json);
    if (!::MoveFileExW((target + L".tmp").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        throw std::runtime_error("cannot replace " + Narrow(target));
    }
}

std::vector<std::string> TestServer::Requests() const {
    const std::string log = ReadFile(folder_ + "\\requests.log").value_or("");
    const std::string mine = "/" + tree_ + "/";
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start)) {
        const std::string line = log.substr(start, end - start);
        if (line.find(" " + mine) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

int TestServer::Count(const std::string& method, const std::string& entry) const {
    const std::string prefix = method + " " + FullPath(entry) + " ";
    int count = 0;
    for (const std::string& line : Requests()) count += line.rfind(prefix, 0) == 0;
    return count;
}

std::optional<std::string> TestServer::Prepared(const std::string& name) const { return ReadFile(folder_ + "\\" + name); }

std::optional<std::string> ReadFile(const std::string& path) {
    const HANDLE file = ::CreateFileW(Backslashed(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    ::CloseHandle(file);
    return bytes;
}

std::string ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return Narrow(folder.substr(0, folder.find_last_of(L'\\') + 1));
}

std::string Cp949(const std::wstring& text) { return MultiByte(949, text); }
std::string Utf8(const std::wstring& text) { return MultiByte(CP_UTF8, text); }

std::string LogFile(const std::string& installFolder) {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, "Log\\Setup_%04u%02u%02u.log", now.wYear, now.wMonth, now.wDay);
    return installFolder + name;
}

namespace {

// The raw data of a value under HKEY_CURRENT_USER of the expected type, or nothing.
std::optional<std::string> UserValue(const std::wstring& key, const std::wstring& name, DWORD wantedType) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::nullopt;
    std::string data(4096, '\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    const LONG status = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    ::RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != wantedType) return std::nullopt;
    data.resize(size);
    return data;
}

}  // namespace

std::optional<uint32_t> UserDword(const std::wstring& key, const std::wstring& name) {
    const std::optional<std::string> data = UserValue(key, name, REG_DWORD);
    if (!data || data->size() != sizeof(DWORD)) return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, data->data(), sizeof value);
    return value;
}

std::optional<std::wstring> UserString(const std::wstring& key, const std::wstring& name) {
    const std::optional<std::string> data = UserValue(key, name, REG_SZ);
    if (!data) return std::nullopt;
    std::wstring text(data->size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

void DeleteUserKey(const std::wstring& key) { ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str()); }

bool Exists(const std::string& path) { return ::GetFileAttributesW(Backslashed(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace talvona::wine
