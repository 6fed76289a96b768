// One setup at a time on the simulated PC: a lock on a file of the PC folder, held by the host's kernel
// for as long as the setup that took it runs, as Windows holds a named mutex for its process.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sim/sim_platform.h"

namespace talvona::sim {

namespace {

constexpr const char* kLockFile = "setup.lock";

}  // namespace

bool SimPlatform::ClaimSetupLock() {
    if (setupLock_) return true;
    const std::string path = (std::filesystem::path(pc_) / kLockFile).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        journal_.Write("lock", {{"setup", "held by another setup"}});
        return false;
    }
    // Closing the file (when this platform goes) gives the lock up.
    setupLock_ = std::shared_ptr<int>(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
    return true;
}

}  // namespace talvona::sim
