// The contract suite's update server under Wine: scripts/test-wine starts one server on the Linux side
// for the whole run and names it in TALVONA_TEST_SERVER_PORT and TALVONA_TEST_SERVER_DIR (the Windows
// path of the folder holding root\, faults.json and requests.log). Files are put there directly.
// <windows.h> (through win32_platform.h) brings the Windows Sockets 1.1 calls used for the closed port.
#include "platform/win32/win32_platform.h"

#include <cstdlib>
#include <stdexcept>

#include "contract/contract_server.h"
#include "platform/win32/win32_text.h"
#include "win32_support/test_files.h"

namespace talvona::contract {
namespace {

using win32::Narrow;
using win32::Widen;

using win32test::Backslashed;
using win32test::Environment;
using win32test::WriteWhole;

// A file that cannot be read counts as empty text, so Requests then returns no lines.
std::string ReadWhole(const std::wstring& path) { return win32test::ReadWhole(path).value_or(""); }

class WineContractServer : public ContractServer {
public:
    WineContractServer(std::string port, std::string folder) : port_(std::move(port)), folder_(std::move(folder)) {
        // The serial counts instances within this process: the second one in process 32 gets a
        // folder ending in c32-2.
        static int serial = 0;
        mine_ = "FTP/Update/ZentraVelmora/Setup/c" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++serial);
    }
    ~WineContractServer() override {
        // SetFaults throws when the file cannot be replaced, and an exception leaving a destructor
        // would end the whole suite.
        try {
            SetFaults("{}");
        } catch (const std::exception&) {
        }
    }

    std::string BaseUrl() override { return "http://127.0.0.1:" + port_; }
    std::string Folder() override { return mine_; }

    void Put(const std::string& path, const std::string& bytes, const LocalTime& modified) override {
        const std::wstring full = Backslashed(folder_ + "\\root\\" + path);
        // The search starts at 3 to step over the drive root. For Z:\srv\root\a\f.bin it makes
        // Z:\srv, Z:\srv\root and Z:\srv\root\a; no backslash follows the file name, so no folder
        // is made for it. The call fails for a folder that is already there, which is ignored.
        for (size_t at = full.find(L'\\', 3); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
            ::CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
        }
        WriteWhole(full, bytes);
        // Set after the bytes, since writing them stamps the file with the present time.
        win32test::SetLastWriteLocal(full, modified);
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
        // Takes the lines that end in a line feed: "A\nB\nC" gives A and B, and C is left out
        // until its line feed is in the log.
        for (size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start)) {
            lines.push_back(log.substr(start, end - start));
        }
        return lines;
    }

    std::string ClosedPortUrl() override {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The port stays zero from the initialisation, which asks the system to pick a free one;
        // getsockname then tells which.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        // The result is kept rather than acted on at once, so that the socket and Winsock are
        // given back before the throw below.
        const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        ::closesocket(s);
        ::WSACleanup();
        if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/nothing.bin";
    }

private:
    std::string port_;
    // Has no trailing backslash; the methods add their own.
    std::string folder_;
    // Relative to the served root, as Put expects its paths.
    std::string mine_;
};

}  // namespace

std::unique_ptr<ContractServer> OpenContractServer(std::string& whyNot) {
    const std::string port = Environment(L"TALVONA_TEST_SERVER_PORT");
    const std::string folder = Environment(L"TALVONA_TEST_SERVER_DIR");
    // Both are needed: the port for requests, the folder for files, faults and log. The server is
    // not contacted here, so one that has stopped shows up only in a later request.
    if (port.empty() || folder.empty()) {
        whyNot = "no test update server: run the suite through scripts/test-wine, which starts one and names it in "
                 "TALVONA_TEST_SERVER_PORT and TALVONA_TEST_SERVER_DIR";
        return nullptr;
    }
    return std::make_unique<WineContractServer>(port, folder);
}

}  // namespace talvona::contract
