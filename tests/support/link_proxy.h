// The store-line proxy (tests/link_proxy/link_proxy.py) as a process owned by a test or a benchmark:
// started on a free port of 127.0.0.1 in front of a server's port, stopped in the destructor. Linux only.
#pragma once

#include <memory>
#include <string>

namespace talvona::testing {

class ListeningProcess;

class LinkProxy {
public:
    // Relays to 127.0.0.1:targetPort over a line given as "RTT,RATE" (say "40ms,20mbit"): a round trip
    // per new connection and per request, and the rate shared by all connections in each direction.
    // Throws std::runtime_error when the proxy refuses the line or says no port within 10 s.
    LinkProxy(int targetPort, const std::string& link);
    ~LinkProxy();
    LinkProxy(const LinkProxy&) = delete;
    LinkProxy& operator=(const LinkProxy&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT", without trailing slash.
    std::string BaseUrl() const;
    // Connections accepted so far (counted when each opens).
    int Connections() const;

private:
    std::string work_;  // port file, statistics and the proxy's own output
    std::unique_ptr<ListeningProcess> process_;
    int port_ = 0;
};

}  // namespace talvona::testing
