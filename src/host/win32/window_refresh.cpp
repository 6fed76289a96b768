// From the model to the natives: after every event and while the setup waits, the window and each
// native control are brought in line with the form. Only what differs from the last write is touched,
// so a refresh during a long download costs little and the operator's caret and selection stay put.
#include "host/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Widen;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The bar's range and position as the int range the progress control takes, scaled when the model
// counts further (bytes of a large download).
struct BarSteps {
    int range;
    int position;
};
BarSteps ToBarSteps(int64_t min, int64_t max, int64_t position) {
    constexpr int64_t kFineSteps = 1000000;
    const int64_t span = std::max<int64_t>(max - min, 0);
    const int64_t at = std::clamp<int64_t>(position - min, 0, span);
    if (span <= INT_MAX) return {static_cast<int>(span), static_cast<int>(at)};
    return {static_cast<int>(kFineSteps), static_cast<int>(at / (span / kFineSteps + 1))};
}

class WritingScope {
public:
    explicit WritingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~WritingScope() { flag_ = false; }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

void MainWindow::Refresh() {
    if (hwnd_ == nullptr || writing_) return;
    WritingScope scope(writing_);
    RefreshWindowState();
    for (Native& n : natives_) {
        if (n.hwnd != nullptr) RefreshControl(n);
    }
}

void MainWindow::RefreshWindowState() {
    const bool first = !stateWritten_;
    stateWritten_ = true;
    if (first || form_.Caption != shownCaption_) {
        ::SetWindowTextW(hwnd_, Widen(form_.Caption).c_str());
        shownCaption_ = form_.Caption;
    }
    if (first || form_.SystemMenu != shownSystemMenu_) {
        // The border icons: without the system menu there is no close box (during the install run).
        LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
        style = form_.SystemMenu ? (style | WS_SYSMENU) : (style & ~static_cast<LONG_PTR>(WS_SYSMENU));
        ::SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
        ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        shownSystemMenu_ = form_.SystemMenu;
    }
    if (first || form_.Busy != shownBusy_) {
        shownBusy_ = form_.Busy;
        // The pointer changes now, not at the next mouse move: ask the window under it to set it again.
        POINT at;
        if (::GetCursorPos(&at)) {
            const HWND under = ::WindowFromPoint(at);
            if (under != nullptr && (under == hwnd_ || ::IsChild(hwnd_, under))) {
                ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            }
        }
    }
}

void MainWindow::RefreshControl(Native& n) {
    TControl& m = *n.model;
    const bool first = !n.written;

    const HFONT font = FontFor(m.Font);
    const bool fontChanged = first || font != n.font;
    if (fontChanged) {
        ::SendMessageW(n.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        n.font = font;
        if (m.Kind == TControlKind::ComboBox) {
            // The closed list is as high as the model says; its rows as the font needs.
            ::SendMessageW(n.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(m.Height - 6, 1));
        }
    }
    const std::string textBefore = n.text;
    RefreshText(n);
    if (m.Kind == TControlKind::Label && (fontChanged || n.text != textBefore)) {
        const std::wstring text = Widen(n.text.empty() ? " " : n.text);
        const HDC dc = ::GetDC(n.hwnd);
        const HGDIOBJ old = ::SelectObject(dc, font);
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &n.textSize);
        ::SelectObject(dc, old);
        ::ReleaseDC(n.hwnd, dc);
    }

    TColor brushColor = 0, penColor = 0;
    if (m.Kind == TControlKind::Shape) {
        const auto& shape = static_cast<const TShape&>(m);
        brushColor = shape.BrushColor;
        penColor = shape.PenColor;
    }
    if (first || m.Font.color != n.fontColor || m.Color != n.color || brushColor != n.brushColor ||
        penColor != n.penColor) {
        n.fontColor = m.Font.color;
        n.color = m.Color;
        n.brushColor = brushColor;
        n.penColor = penColor;
        if (!first) ::InvalidateRect(n.hwnd, nullptr, TRUE);
    }

    RefreshGeometry(n);
    if (first || m.Enabled != n.enabled) {
        ::EnableWindow(n.hwnd, m.Enabled);
        n.enabled = m.Enabled;
    }
    if (first || m.Visible != n.visible) {
        ::ShowWindow(n.hwnd, m.Visible ? SW_SHOWNA : SW_HIDE);
        n.visible = m.Visible;
    }
    n.written = true;
}

void MainWindow::RefreshText(Native& n) {
    TControl& m = *n.model;
    const bool first = !n.written;
    switch (m.Kind) {
    case TControlKind::Label:
    case TControlKind::Button:
    case TControlKind::FlatButton:
    case TControlKind::CheckBox:
        if (first || m.Caption != n.text) {
            ::SetWindowTextW(n.hwnd, Widen(m.Caption).c_str());
            n.text = m.Caption;
        }
        break;
    case TControlKind::Edit: {
        const auto& edit = static_cast<const TEdit&>(m);
        if (first || edit.Text != n.text) {
            ::SetWindowTextW(n.hwnd, Widen(edit.Text).c_str());
            n.text = edit.Text;
        }
        break;
    }
    default:
        break;
    }

    if (m.Kind == TControlKind::CheckBox) {
        const bool checked = static_cast<const TCheckBox&>(m).Checked();
        if (first || checked != n.checked) {
            ::SendMessageW(n.hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
            n.checked = checked;
        }
    } else if (m.Kind == TControlKind::ComboBox) {
        const auto& list = static_cast<const TComboBox&>(m);
        const bool itemsChanged = first || list.Items != n.items;
        if (itemsChanged) {
            ::SendMessageW(n.hwnd, CB_RESETCONTENT, 0, 0);
            for (const std::string& item : list.Items) {
                ::SendMessageW(n.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
            }
            n.items = list.Items;
        }
        if (itemsChanged || list.ItemIndex != n.itemIndex) {
            ::SendMessageW(n.hwnd, CB_SETCURSEL, static_cast<WPARAM>(list.ItemIndex), 0);
            n.itemIndex = list.ItemIndex;
        }
    } else if (m.Kind == TControlKind::ProgressBar) {
        const auto& bar = static_cast<const TProgressBar&>(m);
        if (first || bar.Min != n.min || bar.Max != n.max || bar.Position != n.position) {
            const BarSteps steps = ToBarSteps(bar.Min, bar.Max, bar.Position);
            ::SendMessageW(n.hwnd, PBM_SETRANGE32, 0, steps.range);
            ::SendMessageW(n.hwnd, PBM_SETPOS, static_cast<WPARAM>(steps.position), 0);
            n.min = bar.Min;
            n.max = bar.Max;
            n.position = bar.Position;
        }
    }
}

RECT MainWindow::TargetRect(Native& n) {
    const TControl& m = *n.model;
    RECT rect = {m.Left, m.Top, m.Left + m.Width, m.Top + m.Height};
    if (m.Kind == TControlKind::Label) {
        // Labels fit their text, as the toolkit's self-sizing labels do; a right-justified one keeps its
        // right edge and grows to the left.
        const bool rightJustified = static_cast<const TLabel&>(m).Alignment == TAlignment::RightJustify;
        if (!n.text.empty() && rightJustified) rect.left = rect.right - n.textSize.cx;
        if (!n.text.empty() && !rightJustified) rect.right = m.Left + n.textSize.cx;
        rect.bottom = m.Top + n.textSize.cy;
    } else if (m.Kind == TControlKind::ComboBox) {
        // A drop-down list's window includes its open list: DropDownCount rows.
        const auto& list = static_cast<const TComboBox&>(m);
        const LRESULT row = ::SendMessageW(n.hwnd, CB_GETITEMHEIGHT, 0, 0);
        const int rowHeight = row > 0 ? static_cast<int>(row) : m.Height;
        rect.bottom = m.Top + m.Height + list.DropDownCount * rowHeight + 2;
    }
    return rect;
}

void MainWindow::RefreshGeometry(Native& n) {
    const RECT rect = TargetRect(n);
    if (n.written && SameRect(rect, n.rect)) return;
    ::SetWindowPos(n.hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (n.model->Kind == TControlKind::ComboBox) {
        ::SendMessageW(n.hwnd, CB_SETMINVISIBLE, static_cast<WPARAM>(static_cast<TComboBox*>(n.model)->DropDownCount), 0);
    }
    n.rect = rect;
}

}  // namespace talvona
