// Colours and painting of the main window: the models' colours for labels, edits and lists, what shows
// through transparent controls, the panels, the progress shape, the banner and the flat buttons.
#include "host/win32/main_window.h"

#include "host/win32/banner_resource.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

// A colour with any of its top eight bits set is a system colour, its low byte being the
// GetSysColor index. Others are 0xRRGGBB and must be turned round, since a COLORREF keeps red in
// the low byte: 0x00FF8000 becomes RGB(255, 128, 0), stored as 0x000080FF.
COLORREF ToColorRef(TColor color) {
    if ((color & 0xFF000000u) != 0) return ::GetSysColor(static_cast<int>(color & 0xFFu));
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// The right and bottom edges are outside: with Left 10 and Width 5, x from 10 to 14 counts.
// Positions are relative to the parent, so the test only makes sense between siblings.
bool Contains(const TControl& outer, int x, int y) {
    return x >= outer.Left && y >= outer.Top && x < outer.Left + outer.Width && y < outer.Top + outer.Height;
}

}  // namespace

bool MainWindow::LoadBanner() {
    banner_ = static_cast<HBITMAP>(::LoadImageW(instance_, MAKEINTRESOURCEW(TALVONA_BANNER_BITMAP), IMAGE_BITMAP, 0, 0,
                                                LR_CREATEDIBSECTION));
    // With banner_ null, PaintPane fills the picture's pane with its model colour instead.
    if (banner_ == nullptr) return false;
    // Transparent labels over the banner paint the banner's own pixels behind their text.
    bannerBrush_ = ::CreatePatternBrush(banner_);
    return true;
}

// Brushes are cached by the resolved colour, so a system colour and an equal RGB value share one.
// The cache keeps the handle, so callers must not delete what they get.
HBRUSH MainWindow::Brush(TColor color) {
    const COLORREF ref = ToColorRef(color);
    if (auto found = brushes_.find(ref); found != brushes_.end()) return found->second;
    const HBRUSH brush = ::CreateSolidBrush(ref);
    brushes_[ref] = brush;
    return brush;
}

HBRUSH MainWindow::BackdropBrush(const TControl& control, HDC dc) {
    // What lies beneath: the last picture or shape before the control, under the same parent, that
    // holds its top-left corner; else the parent's own colour.
    const TControl* beneath = nullptr;
    // The list is in creation order and later pictures lie on top, so the last match wins and the
    // search ends at the control itself.
    for (const TControl* other : form_.Controls()) {
        if (other == &control) break;
        const bool backdrop = other->Kind == TControlKind::Image || other->Kind == TControlKind::Shape;
        if (backdrop && other->Parent == control.Parent && other->Visible && Contains(*other, control.Left, control.Top)) {
            beneath = other;
        }
    }
    // For a picture at (0, 0) and a label at (20, 10) the origin is (-20, -10), so the label's
    // first pixel shows banner pixel (20, 10). Without the pattern brush, the parent's colour is
    // used.
    if (beneath != nullptr && beneath->Kind == TControlKind::Image && bannerBrush_ != nullptr) {
        // The pattern's origin is the picture's corner, in the control's own coordinates.
        ::SetBrushOrgEx(dc, beneath->Left - control.Left, beneath->Top - control.Top, nullptr);
        return bannerBrush_;
    }
    if (beneath != nullptr && beneath->Kind == TControlKind::Shape) {
        return Brush(static_cast<const TShape*>(beneath)->BrushColor);
    }
    return Brush(control.Parent != nullptr ? control.Parent->Color : clWindowBack);
}

// Sets the text colours on the control's DC and returns the brush for its background; 0 means that
// no colour was chosen here.
LRESULT MainWindow::ControlColor(HDC dc, HWND child) {
    const Native* n = Find(child);
    if (n == nullptr) return 0;
    const TControl& m = *n->model;
    switch (m.Kind) {
    case TControlKind::Label:
        ::SetTextColor(dc, ToColorRef(m.Font.color));
        // Without the transparent mode, the text would be drawn on boxes of the DC's background
        // colour, hiding the banner.
        if (m.Transparent) {
            ::SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(BackdropBrush(m, dc));
        }
        ::SetBkColor(dc, ToColorRef(m.Color));
        return reinterpret_cast<LRESULT>(Brush(m.Color));
    case TControlKind::Edit:
    case TControlKind::ComboBox:
        ::SetTextColor(dc, ToColorRef(m.Font.color));
        ::SetBkColor(dc, ToColorRef(m.Color));
        return reinterpret_cast<LRESULT>(Brush(m.Color));
    case TControlKind::CheckBox:
    case TControlKind::Button:
    case TControlKind::FlatButton:
    case TControlKind::Bevel:
        ::SetTextColor(dc, ToColorRef(m.Font.color));
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(BackdropBrush(m, dc));
    default:
        return 0;
    }
}

void MainWindow::PaintPane(HWND hwnd) {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(hwnd, &paint);
    RECT client;
    ::GetClientRect(hwnd, &client);
    const Native* n = Find(hwnd);
    const TControl* m = n != nullptr ? n->model : nullptr;
    // A picture without a loaded banner falls to the last branch, as do panels.
    if (m != nullptr && m->Kind == TControlKind::Image && banner_ != nullptr) {
        BITMAP picture = {};
        ::GetObjectW(banner_, sizeof picture, &picture);
        const HDC source = ::CreateCompatibleDC(dc);
        const HGDIOBJ old = ::SelectObject(source, banner_);
        // A client rectangle starts at (0, 0), so right and bottom are its width and height.
        if (picture.bmWidth == client.right && picture.bmHeight == client.bottom) {
            ::BitBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
        } else {
            ::SetStretchBltMode(dc, HALFTONE);
            ::SetBrushOrgEx(dc, 0, 0, nullptr);
            ::StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
        }
        ::SelectObject(source, old);
        ::DeleteDC(source);
    } else if (m != nullptr && m->Kind == TControlKind::Shape) {
        // A filled rectangle with a border PenWidth pixels wide inside its bounds.
        const auto* shape = static_cast<const TShape*>(m);
        ::FillRect(dc, &client, Brush(shape->PenColor));
        // With PenWidth 1, a 100 by 20 shape is first filled whole in PenColor, then its inner 98
        // by 18 in BrushColor, leaving the border.
        RECT inner = client;
        ::InflateRect(&inner, -shape->PenWidth, -shape->PenWidth);
        ::FillRect(dc, &inner, Brush(shape->BrushColor));
    } else {
        ::FillRect(dc, &client, Brush(m != nullptr ? m->Color : clWindowBack));
    }
    ::EndPaint(hwnd, &paint);
}

// Caption and font come from what the last refresh stored in the Native, while the text colour is
// read from the model.
void MainWindow::DrawFlatButton(const DRAWITEMSTRUCT& item) {
    const Native* n = Find(item.hwndItem);
    if (n == nullptr) return;
    const TControl& m = *n->model;
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    // Flat: the panel shows through, with a thin raised edge that sinks while pressed.
    ::FillRect(dc, &rect, BackdropBrush(m, dc));
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    ::DrawEdge(dc, &rect, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    // Shifted only after the background and edge are drawn, so just the caption moves when
    // pressed.
    if (pressed) ::OffsetRect(&rect, 1, 1);
    ::SetBkMode(dc, TRANSPARENT);
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    ::SetTextColor(dc, disabled ? ::GetSysColor(COLOR_GRAYTEXT) : ToColorRef(m.Font.color));
    // The DC is lent by the draw request, so its former font must be put back before returning.
    const HGDIOBJ old = ::SelectObject(dc, n->font);
    const std::wstring caption = win32::Widen(n->text);
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &rect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
}

}  // namespace talvona
