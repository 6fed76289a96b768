// The contract suite's update server on Linux: one server process for the suite's run (as under Wine),
// started at the first HTTP case; each test gets a folder of its own on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>

#include "contract/contract_server.h"
#include "support/update_server.h"

namespace talvona::contract {
namespace {

using talvona::testing::UpdateServer;

class PosixContractServer : public ContractServer {
public:
    PosixContractServer(UpdateServer& server, int serial) : server_(server), serial_(serial) {}
    ~PosixContractServer() override { server_.SetFaults("{}"); }

    std::string BaseUrl() override { return server_.BaseUrl(); }
    std::string Folder() override {
        return std::string(UpdateServer::kProductFolder) + "/c" + std::to_string(getpid()) + "-" + std::to_string(serial_);
    }

    void Put(const std::string& path, const std::string& bytes, const LocalTime& modified) override {
        std::tm tm{};
        tm.tm_year = modified.year - 1900;
        tm.tm_mon = modified.month - 1;
        tm.tm_mday = modified.day;
        tm.tm_hour = modified.hour;
        tm.tm_min = modified.minute;
        tm.tm_sec = modified.second;
        tm.tm_isdst = -1;
        server_.Put(path, bytes, std::mktime(&tm));
    }

    void SetFaults(const std::string& json) override { server_.SetFaults(json); }
    std::vector<std::string> Requests() override { return server_.Requests(); }

    std::string ClosedPortUrl() override {
        // A port the system just handed out and that is closed again: nothing listens there.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            close(fd);
            throw std::runtime_error("no free port on 127.0.0.1");
        }
        close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/nothing.bin";
    }

private:
    UpdateServer& server_;
    int serial_;
};

}  // namespace

std::unique_ptr<ContractServer> OpenContractServer(std::string& whyNot) {
    static int serial = 0;
    try {
        // Started once and stopped when the suite's process ends.
        static UpdateServer server("");
        return std::make_unique<PosixContractServer>(server, ++serial);
    } catch (const std::exception& error) {
        whyNot = error.what();
        return nullptr;
    }
}

}  // namespace talvona::contract
