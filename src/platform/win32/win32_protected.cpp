// Windows' own protected files: SfcIsFileProtected of sfc.dll (sfc_os.dll on some releases), loaded from
// the system folder by full path at first use, since neither is a KnownDLL.
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using SfcIsFileProtectedFn = BOOL(WINAPI*)(HANDLE, LPCWSTR);

SfcIsFileProtectedFn LoadSfcCheck() {
    for (const wchar_t* library : {L"sfc.dll", L"sfc_os.dll"}) {
        const win32::SystemDll dll = win32::LoadSystemDll(library);
        if (dll.module == nullptr) continue;
        const FARPROC found = ::GetProcAddress(dll.module, "SfcIsFileProtected");
        if (found != nullptr) return reinterpret_cast<SfcIsFileProtectedFn>(reinterpret_cast<void (*)()>(found));
    }
    return nullptr;
}

}  // namespace

bool Win32Platform::IsProtectedFile(const std::string& path) {
    static const SfcIsFileProtectedFn check = LoadSfcCheck();
    if (check == nullptr) return false;
    const DWORD saved = ::GetLastError();
    const bool isProtected = check(nullptr, win32::Widen(path).c_str()) != FALSE;
    ::SetLastError(saved);
    return isProtected;
}

}  // namespace talvona
