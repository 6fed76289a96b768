#include "host/win32/close_request_window.h"

namespace talvona {
namespace {

constexpr wchar_t kClass[] = L"TalvonaSetupCloseRequests";
// Not the setup window's title: nothing that looks for that window may take this one for it.
constexpr wchar_t kTitle[] = L"Talvona Setup (unattended)";

}  // namespace

CloseRequestWindow::~CloseRequestWindow() {
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

bool CloseRequestWindow::Create() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance_;
    windowClass.lpszClassName = kClass;
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // A top-level window, not a message-only one: taskkill and the session's end look for those.
    hwnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, kTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
    return hwnd_ != nullptr;
}

LRESULT CALLBACK CloseRequestWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<CloseRequestWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CloseRequestWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:
        // The run's cancel; the window stays until the run has ended.
        self->form_.Close();
        return 0;
    case WM_QUERYENDSESSION:
        // The session may end once nothing is under way; a run under way is cancelled and asks for the
        // time to put the PC back.
        self->form_.Close();
        return self->form_.Busy ? FALSE : TRUE;
    default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace talvona
