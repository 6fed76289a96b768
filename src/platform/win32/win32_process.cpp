// Programs and windows of Win32Platform: the shell's "open", waiting for a started program, and asking
// another program's top-level window whether it may end.
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Widen;

// ShellExecuteEx's "wait for DDE before returning" flag has two names; older headers know only one.
#ifdef SEE_MASK_NOASYNC
constexpr ULONG kSynchronous = SEE_MASK_NOASYNC;
#else
constexpr ULONG kSynchronous = SEE_MASK_FLAG_DDEWAIT;
#endif

HANDLE ToHandle(ProcessHandle process) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(process)); }
HWND ToWindow(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

}  // namespace

std::optional<ProcessHandle> Win32Platform::ShellOpen(const std::string& file, const std::string& parameters,
                                                      bool show, const std::string& workingFolder) {
    const std::wstring wideFile = Widen(file);
    const std::wstring wideParameters = Widen(parameters);
    const std::wstring wideFolder = Widen(workingFolder);
    // What the shell does with a working folder that is not there is not the same everywhere (Wine
    // starts the program in another folder): refuse it here, the same way on every system.
    if (!workingFolder.empty() && !DirectoryExists(workingFolder)) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The call returns only once the program is started, so that nothing is lost if the setup goes on
    // to wait or to end; the process handle is kept for the wait. The shell shows no error box of its
    // own: that would stop the setup until someone clicks it and replace the last error the setup reports.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | kSynchronous | SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner_;
    info.lpVerb = L"open";
    info.lpFile = wideFile.c_str();
    info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
    info.lpDirectory = wideFolder.empty() ? nullptr : wideFolder.c_str();
    info.nShow = show ? SW_SHOWNORMAL : SW_HIDE;
    // On refusal the shell has set the last error (2 for a missing file); it is left as it is.
    if (!::ShellExecuteExW(&info)) return std::nullopt;
    return static_cast<ProcessHandle>(reinterpret_cast<uintptr_t>(info.hProcess));
}

bool Win32Platform::WaitForProcess(ProcessHandle process, int ms) {
    // The shell gives no handle when it handed the file to a program already running: nothing to wait for.
    if (process == 0) return true;
    return ::WaitForSingleObject(ToHandle(process), static_cast<DWORD>(ms < 0 ? 0 : ms)) == WAIT_OBJECT_0;
}

std::optional<uint32_t> Win32Platform::ProcessExitCode(ProcessHandle process) {
    DWORD code = 0;
    if (process == 0 || !::GetExitCodeProcess(ToHandle(process), &code) || code == STILL_ACTIVE) return std::nullopt;
    return static_cast<uint32_t>(code);
}

void Win32Platform::CloseProcess(ProcessHandle process) {
    if (process != 0) ::CloseHandle(ToHandle(process));
}

WindowHandle Win32Platform::FindTopWindow(const std::string& windowClass, const std::string& title) {
    const std::wstring wideClass = Widen(windowClass);
    const std::wstring wideTitle = Widen(title);
    const HWND window = ::FindWindowW(windowClass.empty() ? nullptr : wideClass.c_str(),
                                      title.empty() ? nullptr : wideTitle.c_str());
    return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(window));
}

bool Win32Platform::SendQueryEndSession(WindowHandle window, int timeoutMs) {
    DWORD_PTR answer = 0;
    // A hung program must not hang the setup: give up when it does not answer in time.
    return ::SendMessageTimeoutW(ToWindow(window), WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                 static_cast<UINT>(timeoutMs < 0 ? 0 : timeoutMs), &answer) != 0;
}

void Win32Platform::Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms)); }

}  // namespace talvona
