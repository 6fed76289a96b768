// The contract suite's update server under Wine: scripts/test-wine starts one server on the Linux side
// for the whole run and names it in TALVONA_TEST_SERVER_PORT and TALVONA_TEST_SERVER_DIR (the Windows
// path of the folder holding root\, faults.json and requests.log). Files are put there directly.
// <windows.h> (through win32_platform.h) brings the Windows Sockets 1.1 calls used for the closed port.
#include "platform/win32/win32_platform.h"

#include <cstdlib>
#include <stdexcept>

#include "contract/contract_server.h"
#include "platform/win32/win32_text.h"

namespace talvona::contract {
namespace {

using win32::Narrow;
using win32::Widen;

std::string Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::string() : Narrow(value, length);
}

std::wstring Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return Widen(path);
}

void WriteWhole(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + Narrow(path));
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + Narrow(path));
}

std::string ReadWhole(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    ::CloseHandle(file);
    return bytes;
}

class WineContractServer : public ContractServer {
public:
    WineContractServer(std::string port, std::string folder) : port_(std::move(port)), folder_(std::move(folder)) {
        static int serial = 0;
        mine_ = "FTP/Update/ZentraVelmora/Setup/c" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++serial);
    }
    ~WineContractServer() override {
        try {
            SetFaults("{}");
        } catch (const std::exception&) {
        }
    }

    std::string BaseUrl() override { return "http://127.0.0.1:" + port_; }
    std::string Folder() override { return mine_; }

    void Put(const std::string& path, const std::string& bytes, const LocalTime& modified) override {
        const std::wstring full = Backslashed(folder_ + "\\root\\" + path);
        for (size_t at = full.find(L'\\', 3); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
            ::CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
        }
        WriteWhole(full, bytes);
        // The local time as this system's time zone rules had it on that date, converted independently
        // of the layer under test.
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
            throw std::runtime_error("cannot convert the time for " + path);
        }
        const HANDLE file = ::CreateFileW(full.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        const BOOL ok = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &written);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        if (!ok) throw std::runtime_error("cannot set the time of " + path);
    }

    void SetFaults(const std::string& json) override {
        // Written beside and renamed over, so that the server never reads half a file.
        const std::wstring target = Backslashed(folder_ + "\\faults.json");
        WriteWhole(target + L".tmp", json);
        if (!::MoveFileExW((target + L".tmp").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            throw std::runtime_error("cannot replace " + Narrow(target));
        }
    }

    std::vector<std::string> Requests() override {
        std::vector<std::string> lines;
        const std::string log = ReadWhole(Backslashed(folder_ + "\\requests.log"));
        size_t start = 0;
        for (size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start)) {
            lines.push_back(log.substr(start, end - start));
        }
        return lines;
    }

    std::string ClosedPortUrl() override {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        ::closesocket(s);
        ::WSACleanup();
        if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/nothing.bin";
    }

private:
    std::string port_;
    std::string folder_;
    std::string mine_;
};

}  // namespace

std::unique_ptr<ContractServer> OpenContractServer(std::string& whyNot) {
    const std::string port = Environment(L"TALVONA_TEST_SERVER_PORT");
    const std::string folder = Environment(L"TALVONA_TEST_SERVER_DIR");
    if (port.empty() || folder.empty()) {
        whyNot = "no test update server: run the suite through scripts/test-wine, which starts one and names it in "
                 "TALVONA_TEST_SERVER_PORT and TALVONA_TEST_SERVER_DIR";
        return nullptr;
    }
    return std::make_unique<WineContractServer>(port, folder);
}

}  // namespace talvona::contract
