// The main window itself: its class, creation, showing, message loop, close path and pointer.
#include "host/win32/main_window.h"

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

constexpr wchar_t kWindowClass[] = L"TalvonaSetupWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr UINT kFinishMessage = WM_APP + 1;
constexpr UINT_PTR kAutoCloseTimer = 1;

}  // namespace

MainWindow::MainWindow(TSetupMainForm& form, Win32Platform& platform, HINSTANCE instance)
    : form_(form), platform_(platform), instance_(instance) {}

// The hooks go first because the refresh hook captures this object. Setting finishing_ keeps
// AfterEvent from asking for another close while the window is torn down. The window is destroyed
// before the fonts and brushes, which its controls may still be using. After a normal close hwnd_
// is already null and DestroyWindow is skipped.
MainWindow::~MainWindow() {
    platform_.SetRefreshHook(nullptr);
    platform_.SetOwnerWindow(nullptr);
    finishing_ = true;
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    for (auto& [color, brush] : brushes_) ::DeleteObject(brush);
    if (bannerBrush_ != nullptr) ::DeleteObject(bannerBrush_);
    if (banner_ != nullptr) ::DeleteObject(banner_);
}

bool MainWindow::RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXW window = {};
    window.cbSize = sizeof window;
    window.lpfnWndProc = WindowProc;
    window.hInstance = instance;
    window.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    window.hbrBackground = nullptr;  // painted with the form's colour
    window.lpszClassName = kWindowClass;
    // A class left registered by an earlier window of this process counts as success.
    if (::RegisterClassExW(&window) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    // Panels, the progress shape and the banner: plain children that paint themselves from their model.
    WNDCLASSEXW pane = window;
    pane.lpfnWndProc = PaneProc;
    pane.hIcon = nullptr;
    pane.lpszClassName = kPaneClass;
    return ::RegisterClassExW(&pane) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool MainWindow::Create() {
    if (!RegisterClasses(instance_)) return false;
    LoadBanner();
    // The client area is the form's; the frame around it is whatever this Windows draws.
    RECT frame = {0, 0, form_.ClientWidth, form_.ClientHeight};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    // The adjusted rectangle starts at negative coordinates: a 600 by 400 client with 3-pixel
    // sides gives left -3 and right 603, so the width is 606.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // Passing this lets WindowProc find the object; hwnd_ is already set there, before the call
    // returns.
    hwnd_ = ::CreateWindowExW(0, kWindowClass, win32::Widen(form_.Caption).c_str(), kWindowStyle, left, top, width,
                              height, nullptr, nullptr, instance_, this);
    if (hwnd_ == nullptr) return false;
    // On this failure hwnd_ stays set, and the destructor destroys the window.
    if (!CreateNatives()) return false;
    platform_.SetOwnerWindow(hwnd_);
    platform_.SetRefreshHook([this] {
        Refresh();
        if (hwnd_ != nullptr) ::UpdateWindow(hwnd_);
    });
    Refresh();
    return true;
}

bool MainWindow::Show() {
    // A run resumed after a restart installs from within the start-up: the window shows first.
    form_.RevealWindow = [this] { Reveal(); };
    form_.FormShow();
    form_.RevealWindow = nullptr;
    // A resumed run may have been revealed and ended within FormShow; the caller then gets false.
    if (form_.Closed || form_.Terminated) return false;
    Reveal();
    return true;
}

void MainWindow::Reveal() {
    Refresh();
    ::ShowWindow(hwnd_, SW_SHOW);
    ::UpdateWindow(hwnd_);
}

// Fires once, since the WM_TIMER branch kills the timer. It then sends WM_CLOSE, which does
// nothing while form_.SystemMenu is false.
void MainWindow::CloseAfter(unsigned ms) {
    if (hwnd_ != nullptr) ::SetTimer(hwnd_, kAutoCloseTimer, ms, nullptr);
}

int MainWindow::RunMessageLoop() {
    MSG message = {};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (hwnd_ != nullptr && ::IsDialogMessageW(hwnd_, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void MainWindow::AfterEvent() {
    Refresh();
    // A close during the run (its cancel) waits for the run to end: the rollback and its box come first.
    if ((form_.Closed || form_.Terminated) && !finishing_ && !form_.Busy) RequestClose();
}

void MainWindow::RequestClose() {
    // Posted, not done here: the handler that closed the form may still be on the stack of a child's
    // window procedure, which must not lose its window under it.
    finishing_ = true;
    if (hwnd_ != nullptr) ::PostMessageW(hwnd_, kFinishMessage, 0, 0);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE has stored the pointer, and hwnd_ no longer matches
    // once WM_NCDESTROY has cleared it; both get default handling.
    if (self == nullptr || self->hwnd_ != hwnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->HandleWindow(message, wParam, lParam);
}

// Panes can be parents too, so notices from their children go through the same HandleChildNotice
// as the main window's. The pointer comes from the creation parameter, so a pane must be created
// with its MainWindow there. hwnd_ is left alone, as it belongs to the main window.
LRESULT CALLBACK MainWindow::PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
        LRESULT result = 0;
        if (self->HandleChildNotice(message, wParam, lParam, result)) return result;
        // Reports the background as erased, which leaves the drawing to PaintPane.
        if (message == WM_ERASEBKGND) return 1;
        if (message == WM_PAINT) {
            self->PaintPane(hwnd);
            return 0;
        }
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool MainWindow::HandleChildNotice(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        // Menus, accelerators and the dialog keys' IDOK / IDCANCEL come without a control.
        if (lParam != 0) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        result = 0;
        return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        result = ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        // Zero means no brush was chosen, and the message goes on to default handling.
        return result != 0;
    case WM_DRAWITEM:
        DrawFlatButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    default:
        return false;
    }
}

LRESULT MainWindow::HandleWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    // Kept because WM_NCDESTROY clears hwnd_ and DefWindowProcW below still needs the handle.
    const HWND hwnd = hwnd_;
    LRESULT result = 0;
    if (HandleChildNotice(message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(hwnd_, &client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, Brush(clWindowBack));
        return 1;
    }
    case WM_CLOSE:
        // The close box: closes the form, as long as the form shows one (not during the install run).
        if (form_.SystemMenu && !finishing_) Invoke([this] { form_.Close(); });
        // Not passed to DefWindowProcW, which would destroy the window at once even when the form
        // may not be closed.
        return 0;
    case WM_TIMER:
        if (wParam == kAutoCloseTimer) {
            ::KillTimer(hwnd_, kAutoCloseTimer);
            ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SETCURSOR:
        // TRUE stops further cursor processing, and child windows by default ask their parent
        // first, so the wait cursor shows over such controls too.
        if (form_.Busy) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // A window that is not a dialog box keeps its focused control across activation itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            active_ = false;
            const HWND focus = ::GetFocus();
            // Saved only when a child has the focus, so that an earlier choice is not overwritten
            // with null.
            if (focus != nullptr && ::IsChild(hwnd_, focus)) savedFocus_ = focus;
        } else {
            active_ = true;
            // The saved control may have been destroyed meanwhile; then the first tab stop gets
            // the focus.
            HWND focus = savedFocus_ != nullptr && ::IsWindow(savedFocus_) ? savedFocus_ : nullptr;
            if (focus == nullptr) focus = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            if (focus != nullptr) ::SetFocus(focus);
        }
        return 0;
    case kFinishMessage:
        ::DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        platform_.SetOwnerWindow(nullptr);
        ::PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The last message the window gets: clearing the handles keeps the message loop, the
        // destructor and CloseAfter from using a dead window.
        hwnd_ = nullptr;
        for (Native& n : natives_) n.hwnd = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace talvona
