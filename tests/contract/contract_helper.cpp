// "Another program" for the process and window cases of the contract suite. It always ends with exit
// code 3, so that its own end is told apart from a crash.
//   contract_helper write FILE [TEXT...]          writes the TEXT arguments, joined by '|', to FILE (UTF-8)
//   contract_helper sleep MS FILE                 waits MS milliseconds, then writes "slept" to FILE
//   contract_helper window TITLE DELAY_MS READY   shows a top-level window of class TalvonaContractWindow,
//       writes "ready" to READY once it exists (or "no window" when the system cannot make one: Wine
//       without a display), and answers WM_QUERYENDSESSION after DELAY_MS, then closes; it closes by
//       itself after 30 s in any case
#include <windows.h>

#include <string>

namespace {

constexpr int kExitCode = 3;
constexpr UINT_PTR kLifetimeTimer = 1;

int g_answerDelayMs = 0;

std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

bool WriteText(const wchar_t* path, const std::string& text) {
    const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return written == text.size();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            // A program busy with something else answers late; the caller's time-out decides.
            ::Sleep(static_cast<DWORD>(g_answerDelayMs));
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        case WM_TIMER:
            if (wParam == kLifetimeTimer) ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(kExitCode);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

int ShowWindowUntilClosed(const wchar_t* title, int answerDelayMs, const wchar_t* ready) {
    g_answerDelayMs = answerDelayMs;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TalvonaContractWindow";
    const HWND window = ::RegisterClassW(&windowClass)
                            ? ::CreateWindowExW(0, windowClass.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                                100, nullptr, nullptr, windowClass.hInstance, nullptr)
                            : nullptr;
    if (window == nullptr) {
        WriteText(ready, "no window: error " + std::to_string(::GetLastError()));
        return 11;
    }
    ::SetTimer(window, kLifetimeTimer, 30000, nullptr);
    if (!WriteText(ready, "ready")) return 12;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"write") {
        std::string text;
        for (int i = 3; i < argc; ++i) text += (i > 3 ? "|" : "") + Utf8(argv[i]);
        return WriteText(argv[2], text) ? kExitCode : 12;
    }
    if (mode == L"sleep" && argc >= 4) {
        ::Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        return WriteText(argv[3], "slept") ? kExitCode : 12;
    }
    if (mode == L"window" && argc >= 5) return ShowWindowUntilClosed(argv[2], _wtoi(argv[3]), argv[4]);
    return 2;
}
