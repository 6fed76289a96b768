// In-process registration of ActiveX controls for Win32Platform.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace talvona {

void Win32Platform::RegisterComLibrary(const std::string& file) {
    // The library's own folder first, so that the control finds the DLLs it ships with.
    HMODULE library = ::LoadLibraryExW(win32::Widen(file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        const DWORD error = ::GetLastError();
        throw SetupError(SystemMessage(error) + ": " + file);
    }
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    const auto registerServer = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(::GetProcAddress(library, "DllRegisterServer")));
    if (registerServer == nullptr) {
        ::FreeLibrary(library);
        throw SetupError(file + ": DllRegisterServer가 없습니다.");
    }
    const HRESULT result = registerServer();
    ::FreeLibrary(library);
    if (FAILED(result)) {
        throw SetupError(file + ": " + SystemMessage(static_cast<DWORD>(result)));
    }
}

}  // namespace talvona
