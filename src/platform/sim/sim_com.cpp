// In-process registration of ActiveX libraries on the simulated PC.
#include "platform/sim/sim_platform.h"

#include "services/text.h"

namespace talvona::sim {

void SimPlatform::RegisterComLibrary(const std::string& file) {
    // A library of the simulated PC is a file whose first line is "#!talvona-com", optionally followed
    // by "fail" (its registration reports a failure) or "noentry" (it has no registration entry).
    std::optional<std::string> bytes = FileExists(file) ? ReadFileBytes(file) : std::nullopt;
    std::string outcome = "ok";
    uint32_t error = 0;
    if (!bytes) {
        outcome = "not found";
        error = 126;
    } else if (bytes->rfind("#!talvona-com", 0) != 0) {
        outcome = "not a library";
        error = 193;
    } else if (const std::string first = SplitLines(*bytes).front(); first.find("noentry") != std::string::npos) {
        outcome = "no DllRegisterServer";
    } else if (first.find("fail") != std::string::npos) {
        outcome = "failed";
    }
    journal_.Write("register", {{"file", file}, {"outcome", outcome}});
    if (error != 0) {
        lastError_ = error;
        throw SetupError(SystemMessage(error) + ": " + file);
    }
    if (outcome == "no DllRegisterServer") throw SetupError(file + ": DllRegisterServer가 없습니다.");
    if (outcome == "failed") throw SetupError(file + ": " + SystemMessage(0x80004005u));
}

}  // namespace talvona::sim
