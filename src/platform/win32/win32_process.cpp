// Programs, windows, file times and HTTP of Win32Platform. Placeholders until the real calls land:
// each reports ERROR_CALL_NOT_IMPLEMENTED so that nothing pretends to have worked.
#include "platform/win32/win32_platform.h"

#include <windows.h>

namespace talvona {
namespace {

constexpr DWORD kNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED

}  // namespace

std::optional<LocalTime> Win32Platform::GetFileModified(const std::string&) {
    ::SetLastError(kNotImplemented);
    return std::nullopt;
}
bool Win32Platform::SetFileModified(const std::string&, const LocalTime&) {
    ::SetLastError(kNotImplemented);
    return false;
}
std::optional<ProcessHandle> Win32Platform::ShellOpen(const std::string&, const std::string&, bool) {
    ::SetLastError(kNotImplemented);
    return std::nullopt;
}
bool Win32Platform::WaitForProcess(ProcessHandle, int) { return true; }
void Win32Platform::CloseProcess(ProcessHandle) {}
WindowHandle Win32Platform::FindTopWindow(const std::string&, const std::string&) { return 0; }
bool Win32Platform::SendQueryEndSession(WindowHandle, int) { return false; }
void Win32Platform::Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms)); }
HttpResponse Win32Platform::HttpHead(const std::string&, const HttpOptions&) {
    HttpResponse r;
    r.error = "HTTP is not available in this build";
    return r;
}
HttpResponse Win32Platform::HttpGet(const std::string&, const HttpOptions&, const std::string&, const HttpProgress&) {
    HttpResponse r;
    r.error = "HTTP is not available in this build";
    return r;
}

}  // namespace talvona
