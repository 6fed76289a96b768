// Programs whose console output the setup reads (7-Zip's listing).
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

namespace talvona {

std::optional<std::string> Win32Platform::RunForOutput(const std::string& file, const std::string& parameters) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::nullopt;
    // Only the writing end goes to the program; the setup keeps the reading end to itself.
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    const std::wstring program = win32::Widen(file);
    std::wstring commandLine = L"\"" + program + L"\" " + win32::Widen(parameters);
    PROCESS_INFORMATION process = {};
    // The program is named by its full path, so no search of the current folder takes place.
    const BOOL started = ::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                          nullptr, nullptr, &startup, &process);
    const DWORD startError = ::GetLastError();
    ::CloseHandle(writeEnd);
    if (!started) {
        ::CloseHandle(readEnd);
        ::SetLastError(startError);
        return std::nullopt;
    }
    ::CloseHandle(process.hThread);
    std::string output;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // the program has ended
        if (available == 0) {
            ProcessMessages();
            ::Sleep(10);
            continue;
        }
        DWORD got = 0;
        if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        output.append(buffer, got);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(readEnd);
    return output;
}

}  // namespace talvona
