// Services of the simulated PC: their states over time and their keys in the registry.
#include <cstdlib>

#include "platform/sim/sim_platform.h"
#include "base/text.h"

namespace talvona::sim {
namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr uint32_t kServiceDoesNotExist = 1060;

// The state names machine.ini uses, in the order of the service manager's numbers 1 to 7.
constexpr const char* kStateNames[] = {"stopped", "start-pending", "stop-pending", "running",
                                       "continue-pending", "pause-pending", "paused"};

int StateNumber(const std::string& name) {
    for (int i = 0; i < 7; ++i) {
        if (name == kStateNames[i]) return i + 1;
    }
    return 0;
}

}  // namespace

void SimPlatform::AddService(const std::string& name, const std::string& definition) {
    const size_t bar = definition.find('|');
    const std::string displayName = bar == std::string::npos ? name : Trim(definition.substr(bar + 1));
    std::string state = LowerAscii(Trim(definition.substr(0, bar)));
    // "start-pending 3": start-pending for three status queries, then running; without a count for ever.
    int polls = 0;
    if (const size_t blank = state.find(' '); blank != std::string::npos) {
        polls = std::atoi(state.c_str() + blank + 1);
        state = Trim(state.substr(0, blank));
    } else if (state == "start-pending") {
        polls = -1;
    }
    const std::string key = LowerAscii(name);
    services_[key] = state.empty() ? "running" : state;
    if (state == "start-pending") pendingPolls_[key] = polls;
    else pendingPolls_.erase(key);

    // The service manager writes a display name (the service's own name when none is given) into the
    // service's key; one that registry.reg already holds, of whatever type, is kept.
    const RegKey serviceKey{RegRoot::LocalMachine, kServicesKey + name};
    const uint32_t error = lastError_;
    if (!ReadValue(serviceKey, "DisplayName")) {
        CreateKey(serviceKey);
        WriteValue(serviceKey, "DisplayName", RegValue::String(displayName));
    }
    lastError_ = error;
}

bool SimPlatform::ServiceManagerAvailable() {
    return LowerAscii(Fact("Windows", "ServiceManager", "available")) != "unavailable";
}

int SimPlatform::QueryServiceState(const std::string& name) {
    if (!ServiceManagerAvailable()) {
        lastError_ = winerr::AccessDenied;
        return 0;
    }
    const std::string key = LowerAscii(name);
    auto it = services_.find(key);
    if (it == services_.end()) {
        lastError_ = kServiceDoesNotExist;
        return 0;
    }
    if (auto pending = pendingPolls_.find(key); pending != pendingPolls_.end() && pending->second >= 0) {
        if (pending->second == 0) {
            it->second = "running";
            pendingPolls_.erase(pending);
        } else {
            --pending->second;
        }
    }
    return StateNumber(it->second);
}

}  // namespace talvona::sim
