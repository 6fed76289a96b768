// The test update server (tests/update_server/server.py) as a process owned by a test: started on a
// free port of 127.0.0.1 in the constructor, stopped in the destructor. Linux only.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvona::testing {

class ListeningProcess;

// What an https:// test server presents: its certificate chain and key (PEM host paths, as
// TestCertificates makes them); its URLs name the host localhost, which the certificates are made for.
struct TlsIdentity {
    std::string certificate;
    std::string key;
};

class UpdateServer {
public:
    // Serves rootDir (created with its two Setup folders; an empty name makes a temporary folder that
    // is removed again) with the given faults (JSON text, docs/update-server.md; empty for none).
    // Throws std::runtime_error when the server has not said its port within 10 seconds.
    explicit UpdateServer(std::string rootDir, std::string faultsJson = "");
    // The same over TLS (1.2 at least) with this certificate.
    UpdateServer(std::string rootDir, std::string faultsJson, TlsIdentity tls);
    // Stops the server (SIGTERM, then SIGKILL after 5 s) and waits for it.
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" ("https://localhost:PORT" over TLS), without trailing slash.
    std::string BaseUrl() const;
    // The served folder (a host path).
    std::string Root() const { return root_; }

    // Replaces the faults file; the server reads it again on its next request.
    void SetFaults(const std::string& json);
    // The request log so far, one "METHOD PATH STATUS BYTES" line per request.
    std::vector<std::string> Requests() const;
    // The number of connections the server has accepted so far.
    int Connections() const;

    // Puts a file (name may hold '/' for sub-folders) into FTP/Update/Common/Setup or
    // FTP/Update/ZentraVelmora/Setup, with the given modification time when one is given; returns its
    // host path.
    std::string PutCommon(const std::string& name, const std::string& bytes, std::optional<std::time_t> mtime = {});
    std::string PutProduct(const std::string& name, const std::string& bytes, std::optional<std::time_t> mtime = {});
    // Puts a file at a path relative to the root, e.g. "FTP/Update/Common/Setup/a.zip".
    std::string Put(const std::string& relativePath, const std::string& bytes, std::optional<std::time_t> mtime = {});

    // Full URLs of files in the two Setup folders, with the name percent-encoded (UTF-8).
    std::string CommonUrl(const std::string& name) const;
    std::string ProductUrl(const std::string& name) const;

    static constexpr const char* kCommonFolder = "FTP/Update/Common/Setup";
    static constexpr const char* kProductFolder = "FTP/Update/ZentraVelmora/Setup";

private:
    UpdateServer(std::string rootDir, std::string faultsJson, std::optional<TlsIdentity> tls);
    void Start(const std::string& faultsJson);
    void Stop();

    std::string root_;
    bool ownRoot_ = false;
    std::string work_;  // faults file, request log, port file and the server's own output
    std::unique_ptr<ListeningProcess> process_;
    int port_ = 0;
    std::optional<TlsIdentity> tls_;
};

// Throw-away certificates for https:// tests (tests/update_server/make-test-certificates), made in a
// temporary folder that goes with the object; no key ever lives longer than the test.
class TestCertificates {
public:
    // Throws std::runtime_error when the OpenSSL command line cannot make them.
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The test root that a PC is made to trust (PEM).
    std::string Root() const { return folder_ + "/root.pem"; }
    // A server identity by name: "trusted", "untrusted", "wrong-name", "expired", "not-yet-valid".
    TlsIdentity Server(const std::string& name) const { return {folder_ + "/" + name + ".pem", folder_ + "/server.key"}; }

private:
    std::string folder_;
};

// A URL path with each byte outside the unreserved set and '/' percent-encoded.
std::string PercentEncodePath(const std::string& path);

}  // namespace talvona::testing
