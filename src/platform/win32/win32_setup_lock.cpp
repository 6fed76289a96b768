// One setup at a time on the PC: a named mutex in the global namespace, so that a second setup started in
// another session (a second dealer's logon, a rollout tool) sees it too. Windows releases it when the
// process ends, however it ends.
#include "platform/win32/win32_platform.h"

namespace talvona {

namespace {

constexpr wchar_t kSetupLockName[] = L"Global\\TalvonaZentraVelmoraSetup";

}  // namespace

bool Win32Platform::ClaimSetupLock() {
    if (setupLock_ != nullptr) return true;
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kSetupLockName);
    if (mutex == nullptr) return false;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        // Created by the other setup: this handle does not own it.
        ::CloseHandle(mutex);
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    setupLock_ = mutex;  // kept open to the end of the run
    return true;
}

void Win32Platform::ReleaseSetupLock() {
    if (setupLock_ == nullptr) return;
    ::ReleaseMutex(setupLock_);
    ::CloseHandle(setupLock_);
    setupLock_ = nullptr;
}

}  // namespace talvona
