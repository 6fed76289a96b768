// Services of Win32Platform: the service control manager's status query (advapi32, a KnownDLL).
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

// A service control manager or service handle, closed when it goes out of scope.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ~ServiceHandle() {
        if (handle_ != nullptr) {
            const DWORD error = ::GetLastError();
            ::CloseServiceHandle(handle_);
            ::SetLastError(error);
        }
    }
    SC_HANDLE get() const { return handle_; }

private:
    SC_HANDLE handle_;
};

}  // namespace

bool Win32Platform::ServiceManagerAvailable() {
    ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    return manager.get() != nullptr;
}

int Win32Platform::QueryServiceState(const std::string& name) {
    ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.get() == nullptr) return 0;
    ServiceHandle service(::OpenServiceW(manager.get(), win32::Widen(name).c_str(), SERVICE_QUERY_STATUS));
    if (service.get() == nullptr) return 0;
    SERVICE_STATUS status = {};
    if (!::QueryServiceStatus(service.get(), &status)) return 0;
    return static_cast<int>(status.dwCurrentState);
}

}  // namespace talvona
