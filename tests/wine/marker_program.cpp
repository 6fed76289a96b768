// A small program for the program-execution tests: after a short pause (so that a caller that does not
// wait would find nothing yet) it writes the show state it was started with into the file named by its
// first argument, and ends with exit code 3 (a failing code that the setup does not judge).
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 1;
    ::Sleep(300);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "show=%d", show);
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    ::CloseHandle(file);
    return 3;
}
