// A window of an unattended run that is never shown: it takes the requests Windows and rollout tools
// send every program to end (WM_CLOSE from taskkill without /f, WM_QUERYENDSESSION when the session
// ends) and turns them into the run's cancel, which rolls the PC back and ends the run with 1602.
#pragma once

#include <windows.h>

#include "app/main_form.h"

namespace talvona {

class CloseRequestWindow {
public:
    CloseRequestWindow(TSetupMainForm& form, HINSTANCE instance) : form_(form), instance_(instance) {}
    ~CloseRequestWindow();
    CloseRequestWindow(const CloseRequestWindow&) = delete;
    CloseRequestWindow& operator=(const CloseRequestWindow&) = delete;
    // False when the window could not be made; the run then goes on without seeing close requests.
    bool Create();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    TSetupMainForm& form_;
    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
};

}  // namespace talvona
