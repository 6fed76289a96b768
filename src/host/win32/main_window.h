// The main window on real Windows: a native window with one native child per control of the form,
// refreshed from the control models and forwarding the operator's clicks, choices, typing and focus to
// them. No framework: plain Win32 controls, common controls only for the progress bar.
#pragma once

#include "platform/win32/win32_platform.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/main_form.h"

namespace talvona {

class MainWindow {
public:
    MainWindow(TSetupMainForm& form, Win32Platform& platform, HINSTANCE instance);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window, hidden and centred, with a native control for every control of the form, and
    // makes it the owner of the platform's message boxes; false when Windows refuses.
    bool Create();
    HWND Handle() const { return hwnd_; }
    // Runs the form's FormShow, then shows the window unless FormShow ended the setup; true when shown.
    // Precondition: Create succeeded.
    bool Show();
    // Sends the window the close box's message after ms milliseconds (a test aid).
    void CloseAfter(unsigned ms);
    // Dispatches messages, with dialog keys (Tab, arrows) for the window, until the setup quits.
    int RunMessageLoop();
    // Copies the form's state onto the window and its native controls; only what changed is written.
    void Refresh();

private:
    // Writes the form into the controls and shows the window.
    void Reveal();
    // One native control and what was last written to it.
    struct Native {
        TControl* model = nullptr;
        HWND hwnd = nullptr;
        bool written = false;
        std::string text;
        std::vector<std::string> items;
        int itemIndex = -1;
        bool checked = false, enabled = false, visible = false;
        RECT rect = {};
        HFONT font = nullptr;
        SIZE textSize = {};
        TColor fontColor = 0, color = 0, brushColor = 0, penColor = 0;
        int64_t min = 0, max = 0, position = 0;
    };
    using FontKey = std::tuple<std::string, int, bool>;
    static constexpr const wchar_t* kPaneClass = L"TalvonaSetupPane";

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static bool RegisterClasses(HINSTANCE instance);
    LRESULT HandleWindow(UINT message, WPARAM wParam, LPARAM lParam);
    // Messages that children send their parent (commands, colours, drawing); true when handled.
    bool HandleChildNotice(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Native controls (window_controls.cpp).
    bool CreateNatives();
    void OrderSiblings();
    HWND ParentWindow(const TControl& control) const;
    Native* Find(HWND hwnd);
    HFONT FontFor(const TFont& font);

    // From the operator to the model (window_events.cpp).
    void OnCommand(HWND child, UINT code);
    void OnEditFocus(Native& edit, bool gained);
    // Runs a handler of the form, reports what it throws, then refreshes and ends the setup if it closed.
    void Invoke(const std::function<void()>& handler);
    void AfterEvent();
    void RequestClose();

    // From the model to the natives (window_refresh.cpp).
    void RefreshWindowState();
    void RefreshControl(Native& n);
    void RefreshText(Native& n);
    void RefreshGeometry(Native& n);
    RECT TargetRect(Native& n);

    // Colours and painting (window_paint.cpp).
    LRESULT ControlColor(HDC dc, HWND child);
    HBRUSH Brush(TColor color);
    HBRUSH BackdropBrush(const TControl& control, HDC dc);
    void PaintPane(HWND hwnd);
    void DrawFlatButton(const DRAWITEMSTRUCT& item);
    bool LoadBanner();

    TSetupMainForm& form_;
    Win32Platform& platform_;
    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    std::vector<Native> natives_;
    std::map<FontKey, HFONT> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    HBITMAP banner_ = nullptr;
    HBRUSH bannerBrush_ = nullptr;

    // Window state last written.
    std::string shownCaption_;
    bool shownSystemMenu_ = true;
    bool shownBusy_ = false;
    bool stateWritten_ = false;

    bool writing_ = false;    // a refresh is writing to the natives: their notifications are ours, not the operator's
    bool finishing_ = false;  // the form has closed: the window is going away and hears nothing more
    bool active_ = false;     // the window is the active one (focus leaving it is no operator's exit)
    Native* enteredEdit_ = nullptr;  // the edit whose OnEnter ran last and whose OnExit has not
    HWND savedFocus_ = nullptr;
};

}  // namespace talvona
