// Waiting for a starting Windows service.
#include "services/service_start.h"

namespace talvona {

ServiceStartWait WaitWhileServiceStarts(Platform& os, const std::string& serviceName, int timeoutMs,
                                        const std::function<bool()>& cancelled, int pollMs) {
    ServiceStartWait wait;
    wait.state = os.QueryServiceState(serviceName);
    while (wait.state == kServiceStartPending) {
        // waitedMs adds up pauses only, and the limit is tested before each one: with a limit of
        // 120 and pauses of 50, a service still starting ends as TimedOut at 150.
        if (wait.waitedMs >= timeoutMs) {
            wait.end = ServiceStartEnd::TimedOut;
            return wait;
        }
        os.Sleep(pollMs);
        wait.waitedMs += pollMs;
        os.ProcessMessages();
        if (cancelled()) {
            wait.end = ServiceStartEnd::Cancelled;
            return wait;
        }
        wait.state = os.QueryServiceState(serviceName);
    }
    // Every state other than running counts as NotRunning, an unreadable 0 included.
    wait.end = wait.state == kServiceRunning ? ServiceStartEnd::Running : ServiceStartEnd::NotRunning;
    return wait;
}

}  // namespace talvona
