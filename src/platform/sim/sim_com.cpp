// In-process registration and unregistration of ActiveX libraries on the simulated PC.
#include "platform/sim/sim_platform.h"

#include "base/text.h"

namespace talvona::sim {
namespace {

// What calling a library's entry does. A library of the simulated PC is a file whose first line is
// "#!talvona-com", optionally followed by "fail" (the call reports a failure) or "noentry" (it has no such
// entry); error is the system error of a file that cannot be loaded at all.
struct LibraryCall {
    std::string outcome = "ok";
    uint32_t error = 0;
};

LibraryCall CallLibraryEntry(const std::optional<std::string>& bytes, const std::string& entryName) {
    LibraryCall call;
    if (!bytes) {
        call = {"not found", 126};
    } else if (bytes->rfind("#!talvona-com", 0) != 0) {
        call = {"not a library", 193};
    } else if (const std::string first = SplitLines(*bytes).front(); first.find("noentry") != std::string::npos) {
        call.outcome = "no " + entryName;
    } else if (first.find("fail") != std::string::npos) {
        call.outcome = "failed";
    }
    return call;
}

}  // namespace

void SimPlatform::RegisterComLibrary(const std::string& file) {
    const LibraryCall call = CallLibraryEntry(FileExists(file) ? ReadFileBytes(file) : std::nullopt, "DllRegisterServer");
    journal_.Write("register", {{"file", file}, {"outcome", call.outcome}});
    if (call.error != 0) {
        lastError_ = call.error;
        throw SetupError(SystemMessage(call.error) + ": " + file);
    }
    if (call.outcome == "no DllRegisterServer") throw SetupError(file + ": DllRegisterServer가 없습니다.");
    if (call.outcome == "failed") throw SetupError(file + ": " + SystemMessage(0x80004005u));
}

bool SimPlatform::UnregisterComLibrary(const std::string& file) {
    const LibraryCall call = CallLibraryEntry(FileExists(file) ? ReadFileBytes(file) : std::nullopt, "DllUnregisterServer");
    journal_.Write("unregister", {{"file", file}, {"outcome", call.outcome}});
    if (call.error != 0) return Fail(call.error);
    if (call.outcome == "failed") return Fail(0x80004005u);
    return true;
}

}  // namespace talvona::sim
