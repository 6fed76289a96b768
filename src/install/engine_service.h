// The local database engine's service after its installer has run.
#pragma once

#include <functional>
#include <string>

namespace talvona {

class TSetupMainForm;

// How long the setup waits for the engine's freshly installed service to leave its start-pending state.
inline constexpr int kEngineServiceStartTimeoutMs = 120 * 1000;

// Waits while the engine's service starts, the close button cancelling the run meanwhile (cancelled()
// tells whether it has). False only when the operator cancelled (the run's rollback follows, nothing is reported as a failure); a service
// that does not come to run is logged and the step goes on, as the installation is judged by the
// service's registration.
bool AwaitEngineServiceStart(TSetupMainForm& form, const std::string& stepName, const std::string& serviceName,
                             const std::function<bool()>& cancelled);

}  // namespace talvona
