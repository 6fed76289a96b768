#include "wine/wine_install_env.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/win32/win32_text.h"
#include "win32_support/test_files.h"

namespace talvona::wine {
namespace {

using win32::Narrow;
using win32::Widen;

// The switch has no default, so a compiler that checks enum switches can report a kind added
// later; until then such a kind prints as "?".
const char* KindName(BoxKind kind) {
    switch (kind) {
        case BoxKind::Information: return "information";
        case BoxKind::Error: return "error";
        case BoxKind::Question: return "question";
    }
    return "?";
}

// A name no other object of this run, nor of an earlier run, uses.
std::string UniqueName(const char* prefix) {
    // The tick count can be the same for two calls close together, so the counter tells them
    // apart: process 312 at tick 5000 gets "w312-5000-1" and then "w312-5000-2" for the prefix
    // "w".
    static std::atomic<unsigned> counter{0};
    return prefix + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) + "-" +
           std::to_string(++counter);
}

using win32test::Backslashed;
using win32test::Environment;
using win32test::MakeParents;
using win32test::RemoveTree;
using win32test::WriteWhole;

// Converts in two passes: the first call has no buffer and returns the byte count, the second
// fills a string of that size. The length is passed explicitly, so no terminating null is added.
// Two Hangul syllables give 4 bytes in code page 949 and 6 in UTF-8.
std::string MultiByte(UINT codePage, const std::wstring& text) {
    // WideCharToMultiByte treats a source length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

// Only a question uses up an answer. With one Yes queued, an information box returns false and
// leaves the queue alone, the next question returns true, and a second question returns false.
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
    // CreateDirectoryW makes one level at a time, so the shared parent has to come first. Its
    // result is not checked, because it normally exists already; if it is really absent, creating
    // this folder fails and throws.
    path_ = "C:\\TalvonaWineTests\\설치시험-" + UniqueName("") + "\\";
    if (!::CreateDirectoryW(Widen(path_).c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

// Drops the trailing backslash before the removal. The shared parent folder stays for other tests.
DriveFolder::~DriveFolder() { RemoveTree(Widen(path_.substr(0, path_.size() - 1))); }

// Both variables are needed, and whyNot is written only when nothing is returned. Each successful
// call picks a new tree, so two objects never see each other's files or requests.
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

std::optional<std::string> TestServer::HttpsBaseUrl(const std::string& certificate) const {
    // "trusted=PORT untrusted=PORT ...": every https:// server serves the same root as the plain one.
    const std::string ports = " " + Environment(L"TALVONA_TEST_HTTPS_PORTS") + " ";
    const size_t at = ports.find(" " + certificate + "=");
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + certificate.size() + 2;
    return "https://localhost:" + ports.substr(start, ports.find(' ', start) - start) + "/" + tree_;
}

// Serves both as the path below root on disk and as the path looked for in the request log, so the
// two cannot drift apart.
std::string TestServer::FullPath(const std::string& entry) const {
    return "/" + tree_ + "/FTP/Update/ZentraVelmora/Setup/" + entry;
}

void TestServer::PutProduct(const std::string& entry, const std::string& bytes, const LocalTime& modified) const {
    const std::wstring full = Backslashed(folder_ + "\\root" + FullPath(entry));
    MakeParents(full);
    // The bytes go in before the time is set, since writing would move the last-write time to now.
    WriteWhole(full, bytes);
    // The server announces the file's last-write time.
    win32test::SetLastWriteLocal(full, modified);
}

// The common folder lies outside FullPath, so Count cannot count these files; their requests still
// appear in Requests, as they belong to the same tree.
void TestServer::PutCommon(const std::string& name, const std::string& bytes, const LocalTime& modified) const {
    const std::wstring full = Backslashed(folder_ + "\\root/" + tree_ + "/FTP/Update/Common/Setup/" + name);
    MakeParents(full);
    WriteWhole(full, bytes);
    win32test::SetLastWriteLocal(full, modified);
}

void TestServer::SetFaults(const std::string& json) const {
    // Written beside and renamed over, so that the server never reads half a file.
    const std::wstring target = Backslashed(folder_ + "\\faults.json");
    WriteWhole(target + L".tmp", json);
    // The faults file belongs to the server and not to a tree, so each call also replaces faults
    // set through another TestServer object.
    if (!::MoveFileExW((target + L".tmp").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        throw std::runtime_error("cannot replace " + Narrow(target));
    }
}

// A missing log counts as empty. A last line without its line break is left out, so a line still
// being written is not returned in part.
std::vector<std::string> TestServer::Requests() const {
    const std::string log = ReadFile(folder_ + "\\requests.log").value_or("");
    const std::string mine = "/" + tree_ + "/";
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start)) {
        const std::string line = log.substr(start, end - start);
        // The space ties the match to the start of the URL path, and the closing slash keeps tree
        // "w312-5000-1" from also matching "w312-5000-10".
        if (line.find(" " + mine) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

int TestServer::Count(const std::string& method, const std::string& entry) const {
    // The space at the end stops "VelmoraPOS.exe" from also counting a longer name that begins
    // with it.
    const std::string prefix = method + " " + FullPath(entry) + " ";
    int count = 0;
    for (const std::string& line : Requests()) count += line.rfind(prefix, 0) == 0;
    return count;
}

// One line break stands for one connection. The log is not divided by tree, so a test that wants
// its own share has to compare the counts before and after.
std::optional<int> TestServer::Connections() const {
    const std::optional<std::string> log = ReadFile(folder_ + "\\connections.log");
    if (!log) return std::nullopt;
    return static_cast<int>(std::count(log->begin(), log->end(), '\n'));
}

std::optional<std::string> TestServer::Prepared(const std::string& name) const { return ReadFile(folder_ + "\\" + name); }

std::optional<std::string> ReadFile(const std::string& path) { return win32test::ReadWhole(Backslashed(path)); }

std::string ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the last backslash, so a file name can be appended directly: "Z:\t\run.exe" becomes
    // "Z:\t\".
    return Narrow(folder.substr(0, folder.find_last_of(L'\\') + 1));
}

std::string Cp949(const std::wstring& text) { return MultiByte(949, text); }
std::string Utf8(const std::wstring& text) { return MultiByte(CP_UTF8, text); }

// The folder must end with a backslash. "C:\X\" on 20 November 2024 gives
// "C:\X\Log\Setup_20241120.log", by the local date at the time of the call.
std::string LogFile(const std::string& installFolder) {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, "Log\\Setup_%04u%02u%02u.log", now.wYear, now.wMonth, now.wDay);
    return installFolder + name;
}

std::string FallbackLogFile() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    std::string folder = Narrow(std::wstring(temp, length));
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return LogFile(folder + "TalvonaSetup\\");
}

std::string FallbackLogSince(size_t mark) {
    const std::string bytes = ReadFile(FallbackLogFile()).value_or("");
    return mark < bytes.size() ? bytes.substr(mark) : "";
}

std::string RunLog(const std::string& installFolder, size_t fallbackMark) {
    return ReadFile(LogFile(installFolder)).value_or("") + FallbackLogSince(fallbackMark);
}

namespace {

// The raw data of a value under HKEY_CURRENT_USER of the expected type, or nothing.
std::optional<std::string> UserValue(const std::wstring& key, const std::wstring& name, DWORD wantedType) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::nullopt;
    // A value larger than 4096 bytes makes the query fail and is reported as nothing, like a
    // missing one.
    std::string data(4096, '\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    const LONG status = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    ::RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != wantedType) return std::nullopt;
    // The query has set size to the bytes it stored, which for a string normally include the
    // terminating null.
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
    // Turns the byte count into characters, then strips the stored nulls: L"yes" is kept as 8
    // bytes, read as 4 characters and returned as 3.
    std::wstring text(data->size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// An absent key is no error here. RegDeleteKeyW does not delete a key that has subkeys, so this
// suits flat keys only.
void DeleteUserKey(const std::wstring& key) { ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str()); }

// True for a folder as well as for a file.
bool Exists(const std::string& path) { return ::GetFileAttributesW(Backslashed(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace talvona::wine
