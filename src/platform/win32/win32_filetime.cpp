// File times of Win32Platform: a file's last-write time in local time, read and set to the second. Both
// ways use the time zone's rules for the file's own date, as a Last-Modified date is read (WinHTTP's
// SYSTEMTIME through SystemTimeToTzSpecificLocalTime): FileTimeToLocalFileTime would apply today's
// daylight-saving bias instead, and a copy whose time is the server's would read an hour off whenever
// its date and today fall on different sides of a daylight-saving change.
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

// Only the attributes are opened, with every kind of sharing: that works on a file another program
// holds open, as reading or setting its time on Windows does.
HANDLE OpenForTimes(const std::string& path, DWORD access) {
    return ::CreateFileW(win32::Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Closes without disturbing the last error that the caller is about to report.
void CloseKeepingError(HANDLE handle) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(saved);
}

}  // namespace

std::optional<LocalTime> Win32Platform::GetFileModified(const std::string& path) {
    const HANDLE file = OpenForTimes(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    FILETIME written = {};
    SYSTEMTIME utc = {};
    SYSTEMTIME time = {};
    const bool ok = ::GetFileTime(file, nullptr, nullptr, &written) && ::FileTimeToSystemTime(&written, &utc) &&
                    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &time);
    CloseKeepingError(file);
    if (!ok) return std::nullopt;
    // To the second, as Last-Modified and the simulated PC have it.
    return LocalTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, 0};
}

bool Win32Platform::SetFileModified(const std::string& path, const LocalTime& time) {
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(time.year);
    local.wMonth = static_cast<WORD>(time.month);
    local.wDay = static_cast<WORD>(time.day);
    local.wHour = static_cast<WORD>(time.hour);
    local.wMinute = static_cast<WORD>(time.minute);
    local.wSecond = static_cast<WORD>(time.second);
    local.wMilliseconds = static_cast<WORD>(time.millisecond);
    SYSTEMTIME utc = {};
    FILETIME written = {};
    // An impossible date is refused (ERROR_INVALID_PARAMETER) before the file is touched.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !::SystemTimeToFileTime(&utc, &written)) return false;
    const HANDLE file = OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::SetFileTime(file, nullptr, nullptr, &written) != FALSE;
    CloseKeepingError(file);
    return ok;
}

}  // namespace talvona
