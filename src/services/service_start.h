// Waiting for a Windows service that is starting, with the window alive and a cancel answered at once.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace talvona {

inline constexpr int kServiceStartPending = 2;
inline constexpr int kServiceRunning = 4;
// The pause between two looks at a starting service: the window's messages, and so a cancel, are
// handled after each.
inline constexpr int kServiceStartPollMs = 50;

enum class ServiceStartEnd { Running, NotRunning, TimedOut, Cancelled };

struct ServiceStartWait {
    ServiceStartEnd end = ServiceStartEnd::NotRunning;
    int state = 0;     // the last state seen: 1 stopped .. 7 paused, 0 when it could not be read
    int waitedMs = 0;  // the time spent waiting, counted in pauses
};

// Reads the service's state and, while it is starting, reads it again after each pause of pollMs in
// which the window has handled its messages; ends as soon as cancelled() is true after a pause, and once
// timeoutMs have passed with the service still starting.
ServiceStartWait WaitWhileServiceStarts(Platform& os, const std::string& serviceName, int timeoutMs,
                                        const std::function<bool()>& cancelled, int pollMs = kServiceStartPollMs);

}  // namespace talvona
