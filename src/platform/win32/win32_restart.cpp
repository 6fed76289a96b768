// Restarting Windows for Win32Platform: the shutdown privilege and the restart request, deletions left
// to the next start, and the registration-removal entry of a system library.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

// Enables the shutdown privilege in this process's token; true when the token now holds it enabled.
bool EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = ::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
                   ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   ::GetLastError() == ERROR_SUCCESS;
    ::CloseHandle(token);
    return enabled;
}

}  // namespace

bool Win32Platform::RequestRestart() {
    // Every Windows the setup runs on is of the NT family; the request returns at once.
    const bool privileged = EnableShutdownPrivilege();
    const DWORD reason = SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
    return ::ExitWindowsEx(EWX_REBOOT, reason) != FALSE && privileged;
}

bool Win32Platform::DeleteAtRestart(const std::string& path) {
    return ::MoveFileExW(win32::Widen(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool Win32Platform::UnregisterComLibrary(const std::string& file) {
    HMODULE library = ::LoadLibraryExW(win32::Widen(file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) return false;
    using UnregisterFn = HRESULT(STDAPICALLTYPE*)();
    const auto unregisterServer =
        reinterpret_cast<UnregisterFn>(reinterpret_cast<void*>(::GetProcAddress(library, "DllUnregisterServer")));
    const HRESULT result = unregisterServer != nullptr ? unregisterServer() : S_OK;
    ::FreeLibrary(library);
    if (FAILED(result)) {
        ::SetLastError(static_cast<DWORD>(result));
        return false;
    }
    return true;
}

}  // namespace talvona
