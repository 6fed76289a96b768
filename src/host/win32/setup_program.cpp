// The setup program's body: the start-up, the window or the unattended run, and the close.
#include "host/win32/setup_program.h"

#include <cstdlib>
#include <exception>

#include "app/main_form.h"
#include "host/win32/close_request_window.h"
#include "host/win32/main_window.h"
#include "preflight/preflight_run.h"
#include "platform/win32/win32_text.h"
#include "services/log.h"

namespace talvona {

// A setup is often started from a download folder, where a planted DLL could be loaded in place of a
// system one. Search only System32 where Windows allows it (Vista/7 with KB2533623 and later); else at
// least take the current folder out of the search.
void ProtectDllSearch() {
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryWFn = BOOL(WINAPI*)(LPCWSTR);
    const auto setDefault =
        win32::FindProc<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault != nullptr && setDefault(kSearchSystem32)) return;
    const auto setDllDirectory = win32::FindProc<SetDllDirectoryWFn>(L"kernel32.dll", "SetDllDirectoryW");
    if (setDllDirectory != nullptr) setDllDirectory(L"");
}

namespace {

// A test aid: TALVONA_AUTOCLOSE_MS=<n> closes the window n milliseconds after it is shown, through the
// close box's path, so that a screenshot or test run ends by itself. 0 (or unset) leaves it open.
unsigned AutoCloseMilliseconds() {
    const wchar_t* text = ::_wgetenv(L"TALVONA_AUTOCLOSE_MS");
    if (text == nullptr) return 0;
    return static_cast<unsigned>(std::wcstoul(text, nullptr, 10));
}

}  // namespace

int RunSetupProgram(Win32Platform& platform, HINSTANCE instance) {
    bool silent = false;
    try {
        // A preflight has no window: it runs the installation over a platform that only records.
        if (PreflightRequested(platform.Arguments())) return RunPreflight(platform, {}).exitCode;
        TSetupMainForm form(platform);
        // The uninstall start and the refusals end in FormCreate, before there is any window.
        form.FormCreate();
        silent = form.Silent;
        if (form.Terminated) return form.ExitCode();
        // An unattended run never has a window: the start-up, the run and the close happen here.
        if (form.Silent) {
            CloseRequestWindow closeRequests(form, instance);
            closeRequests.Create();
            form.FormShow();
            if (!form.LayoutMode) form.RunUnattended();
            return form.ExitCode();
        }
        MainWindow window(form, platform, instance);
        if (!window.Create()) {
            platform.MessageBox("The setup window could not be created (error " + std::to_string(::GetLastError()) + ").",
                                SetupTitle(), BoxKind::Error);
            return 1;
        }
        // A bundle's layout runs within the start-up and ends there, with its own exit code.
        if (!window.Show()) return form.LayoutMode ? form.ExitCode() : 0;
        if (const unsigned ms = AutoCloseMilliseconds(); ms > 0) window.CloseAfter(ms);
        window.RunMessageLoop();
        return form.ExitCode();
    } catch (const std::exception& error) {
        // Nothing in the start-up should escape; if something does, say what instead of vanishing.
        if (silent) return 1603;
        platform.MessageBox(error.what(), SetupTitle(), BoxKind::Error);
        return 1;
    }
}

}  // namespace talvona
