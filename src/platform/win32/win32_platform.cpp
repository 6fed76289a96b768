// System facts, ANSI text, last error, system messages and message boxes of Win32Platform.
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::Widen;

OsVersionReport ToReport(const OSVERSIONINFOEXW& info) {
    OsVersionReport report;
    report.platformId = info.dwPlatformId;
    report.major = info.dwMajorVersion;
    report.minor = info.dwMinorVersion;
    report.build = info.dwBuildNumber;
    report.servicePackMajor = info.wServicePackMajor;
    report.suiteMask = info.wSuiteMask;
    report.productType = info.wProductType;
    return report;
}

}  // namespace

std::optional<OsVersionReport> Win32Platform::QueryOsVersion() {
    // GetVersionExW first: what it tells the process (a compatibility layer may change it) is what the
    // setup judges by. RtlGetVersion is only the fallback.
    OSVERSIONINFOEXW info = {};
    // The size must be set before the call: it tells Windows that this is the longer EX structure,
    // which also has room for the service pack, suite mask and product type.
    info.dwOSVersionInfoSize = sizeof info;
    if (::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return ToReport(info);
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto rtlGetVersion = win32::FindProc<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    // Drops whatever the failed call may have left behind. This clears the size too, so it is set
    // again.
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion returns an NTSTATUS, where 0 is success, while GetVersionExW returns nonzero
    // on success.
    if (rtlGetVersion != nullptr && rtlGetVersion(reinterpret_cast<OSVERSIONINFOW*>(&info)) == 0) {
        return ToReport(info);
    }
    return std::nullopt;
}

std::optional<uint16_t> Win32Platform::NativeArchitecture() {
    using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
    // Unlike GetSystemInfo, this reports the real processor to a 32-bit process under WOW64: on
    // x64 Windows it gives PROCESSOR_ARCHITECTURE_AMD64 rather than INTEL. It is looked up at run
    // time, so a system without it yields nothing instead of failing to start the program.
    const auto getNativeSystemInfo = win32::FindProc<GetNativeSystemInfoFn>(L"kernel32.dll", "GetNativeSystemInfo");
    if (getNativeSystemInfo == nullptr) return std::nullopt;
    SYSTEM_INFO info = {};
    getNativeSystemInfo(&info);
    return info.wProcessorArchitecture;
}

uint16_t Win32Platform::DefaultLanguage() { return ::GetSystemDefaultLangID(); }

std::string Win32Platform::ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // On entry the buffer size with the terminator, on success the number of characters without
    // it.
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length)) return {};
    return Narrow(name, length);
}

std::string Win32Platform::ProgramPath() {
    // The path may be longer than MAX_PATH; a full buffer means it was cut, so try a larger one.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // For a path of 300 characters the first call fills all 260 and returns 260, so the buffer
        // doubles to 520; the second returns 300, which is below 520, and the path is complete.
        if (length < path.size()) return Narrow(path.data(), length);
        path.resize(path.size() * 2);
    }
}

std::string Win32Platform::CommandLine() {
    const wchar_t* line = ::GetCommandLineW();
    return Narrow(line, ::wcslen(line));
}

std::string Win32Platform::CurrentDirectory() {
    // The size query counts the terminator, the second call does not: "C:\Temp" gives 8, then 7. A
    // second result of size or more means the directory changed to a longer one in between, and
    // nothing was copied.
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, path.data());
    if (length == 0 || length >= size) return {};
    return Narrow(path.data(), length);
}

LocalTime Win32Platform::Now() {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::string Win32Platform::ToAnsi(const std::string& utf8) {
    const std::wstring wide = Widen(utf8);
    // The conversion call rejects a length of 0, so empty text is answered here. With an explicit
    // length no terminator is counted, and size is exactly the length of the result. Characters
    // the ANSI code page lacks are replaced, so FromAnsi may not restore the original.
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string ansi(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
    return ansi;
}

std::string Win32Platform::FromAnsi(const std::string& ansi) {
    if (ansi.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    return Narrow(wide);
}

uint32_t Win32Platform::LastError() { return ::GetLastError(); }

void Win32Platform::SetLastError(uint32_t code) { ::SetLastError(code); }

std::string Win32Platform::SystemMessageText(uint32_t code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is really the address of the pointer, hence the
    // cast, and the system's allocation must be released with LocalFree. IGNORE_INSERTS leaves
    // placeholders such as %1 in the text, since no arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return Narrow(text);
}

// True only when Yes is chosen. The boxes with just an OK button return IDOK, so their result is
// false however they are closed.
bool Win32Platform::MessageBox(const std::string& text, const std::string& title, BoxKind kind) {
    UINT style = MB_OK | MB_ICONINFORMATION;
    if (kind == BoxKind::Error) style = MB_OK | MB_ICONERROR;
    if (kind == BoxKind::Question) style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1;
    if (refreshHook_) refreshHook_();
    return ::MessageBoxW(owner_, Widen(text).c_str(), Widen(title).c_str(), style) == IDYES;
}

// Handles what is already queued and returns without waiting, so long work on the window's thread
// can call it in between.
void Win32Platform::ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A quit request belongs to the main loop: put it back and stop here.
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            // Going on with the loop would fetch the reposted WM_QUIT again without end. The
            // refresh hook is skipped on this way out.
            return;
        }
        // IsDialogMessageW handles dialog keys such as Tab and has already dispatched any message
        // it accepts; passing that on below would process it twice.
        if (owner_ != nullptr && ::IsDialogMessageW(owner_, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // Runs once per call after the queue is empty, even when there was no message.
    if (refreshHook_) refreshHook_();
}

}  // namespace talvona
