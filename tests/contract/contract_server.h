// The test update server as the contract suite reaches it: on Linux a server process started for the
// suite, under Wine the one that scripts/test-wine started for the whole run (named by environment
// variables). Files and faults go through this interface; requests go through Platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona::contract {

class ContractServer {
public:
    virtual ~ContractServer() = default;
    // "http://127.0.0.1:PORT".
    virtual std::string BaseUrl() = 0;
    // A folder below the served root ("FTP/Update/ZentraVelmora/Setup/...") that no other test of this
    // run uses, since the server, its fault counters and its log are shared by the run.
    virtual std::string Folder() = 0;
    // Puts a file at a path below the served root whose last-write time, read in the local time of the
    // system under test, is modified (to the second).
    virtual void Put(const std::string& path, const std::string& bytes, const LocalTime& modified) = 0;
    // Replaces the server's faults (JSON, docs/update-server.md); they apply from the next request.
    virtual void SetFaults(const std::string& json) = 0;
    // The server's request log so far, "METHOD PATH STATUS BYTES" per line.
    virtual std::vector<std::string> Requests() = 0;
    // A URL on 127.0.0.1 whose port nothing listens on.
    virtual std::string ClosedPortUrl() = 0;
};

// The server for this build, or null with the reason in whyNot when there is none.
std::unique_ptr<ContractServer> OpenContractServer(std::string& whyNot);

}  // namespace talvona::contract
