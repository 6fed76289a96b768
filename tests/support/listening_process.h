// A helper program of the tests that listens on a port of 127.0.0.1 (the test update server, the link
// proxy): started with its output in a file, its port read from the file it writes once it listens, and
// stopped with SIGTERM. Linux only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace talvona::testing {

class ListeningProcess {
public:
    // Runs args (args[0] looked up in PATH) with stdout and stderr in outputFile and waits at most 10 s
    // for a port number in portFile. Throws std::runtime_error, naming `what` and the program's output,
    // when it ends first or says no port in time. The program dies with the test process.
    ListeningProcess(std::vector<std::string> args, const std::string& outputFile, const std::string& portFile,
                     const std::string& what);
    // Stops the program (SIGTERM, then SIGKILL after 5 s) and waits for it.
    ~ListeningProcess();
    ListeningProcess(const ListeningProcess&) = delete;
    ListeningProcess& operator=(const ListeningProcess&) = delete;

    int Port() const { return port_; }

private:
    void Stop();

    pid_t pid_ = -1;
    int port_ = 0;
};

// The interpreter for the tests' Python helpers: TALVONA_PYTHON when set, else the system's python3 (it
// starts faster than a version manager's shim), else python3 from PATH.
std::string TestPython();

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace talvona::testing
