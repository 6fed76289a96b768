// The program's entry: guard the DLL search order, then run the setup's start-up on real Windows.
#include <exception>

#include "app/main_form.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace {

// A setup is often started from a download folder, where a planted DLL could be loaded in place of a
// system one. Search only System32 where Windows allows it (Vista/7 with KB2533623 and later); else at
// least take the current folder out of the search.
void ProtectDllSearch() {
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryWFn = BOOL(WINAPI*)(LPCWSTR);
    const auto setDefault =
        talvona::win32::FindProc<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault != nullptr && setDefault(kSearchSystem32)) return;
    const auto setDllDirectory = talvona::win32::FindProc<SetDllDirectoryWFn>(L"kernel32.dll", "SetDllDirectoryW");
    if (setDllDirectory != nullptr) setDllDirectory(L"");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ProtectDllSearch();
    talvona::Win32Platform platform;
    try {
        talvona::TSetupMainForm form(platform);
        form.Start();
    } catch (const std::exception& error) {
        // Nothing in the start-up should escape; if something does, say what instead of vanishing.
        platform.MessageBox(error.what(), talvona::SetupTitle(), talvona::BoxKind::Error);
        return 1;
    }
    return 0;
}
