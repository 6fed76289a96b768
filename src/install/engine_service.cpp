// The wait for the local database engine's service to start after its installation.
#include "install/engine_service.h"

#include "app/main_form.h"
#include "services/cancel_button.h"
#include "services/service_start.h"
#include "base/text.h"

namespace talvona {

bool AwaitEngineServiceStart(TSetupMainForm& form, const std::string& stepName, const std::string& serviceName,
                             const std::function<bool()>& cancelled) {
    // Declared outside the block so that the result outlives the cancel button's guard, which is
    // destroyed at the closing brace, before anything is logged.
    ServiceStartWait wait;
    {
        CancelButtonDuringWait cancellable(form);
        wait = WaitWhileServiceStarts(form.Os(), serviceName, kEngineServiceStartTimeoutMs, cancelled);
    }
    // Whole seconds, rounded down: a wait of 1999 ms is logged as 1.
    const std::string seconds = std::to_string(wait.waitedMs / 1000);
    // Only a cancellation gives false. The log flag is false for a cancelled or running service
    // and true for the two ends where the service did not come to run.
    switch (wait.end) {
        case ServiceStartEnd::Cancelled:
            form.WriteLog(stepName, FormatText("cancelled: '%s' 서비스가 시작되기를 기다리지 않습니다.", {serviceName}), false);
            return false;
        case ServiceStartEnd::Running:
            form.WriteLog(stepName, FormatText("'%s' 서비스가 실행 중입니다 (기다린 시간 %s초).", {serviceName, seconds}), false);
            return true;
        case ServiceStartEnd::TimedOut:
            form.WriteLog(stepName,
                          FormatText("'%s' 서비스가 %s초 동안 시작 중 상태입니다. 더 기다리지 않고 설치를 계속합니다.",
                                     {serviceName, seconds}),
                          true);
            return true;
        case ServiceStartEnd::NotRunning:
            form.WriteLog(stepName,
                          FormatText("'%s' 서비스가 실행 중이 아닙니다 (상태 %s). 설치를 계속합니다.",
                                     {serviceName, std::to_string(wait.state)}),
                          true);
            return true;
    }
    // Reached only if the end is none of the four cases; the step then goes on, as it does after a
    // timeout.
    return true;
}

}  // namespace talvona
