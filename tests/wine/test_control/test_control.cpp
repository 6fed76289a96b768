// A stand-in ActiveX control for the installation tests. Its DllRegisterServer records where it was
// called from in HKEY_CURRENT_USER\Software\TalvonaTestControl ("Path"), and that it registered
// ("Registered" = 1, and 0 once DllUnregisterServer ran); built with TALVONA_CONTROL_FAILS it records
// the call only and returns E_FAIL.
#include <windows.h>

namespace {

HMODULE self = nullptr;
constexpr const wchar_t* kKey = L"Software\\TalvonaTestControl";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return E_UNEXPECTED;
    }
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
    ::RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (length + 1) * sizeof(wchar_t));
#ifdef TALVONA_CONTROL_FAILS
    ::RegCloseKey(key);
    return E_FAIL;
#else
    const DWORD one = 1;
    const LONG status = ::RegSetValueExW(key, L"Registered", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : E_UNEXPECTED;
#endif
}

// Records that the control was unregistered: "Registered" = 0.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return E_UNEXPECTED;
    }
    const DWORD zero = 0;
    const LONG status = ::RegSetValueExW(key, L"Registered", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : E_UNEXPECTED;
}
