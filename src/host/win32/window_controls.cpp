// The native controls of the main window: which Windows control stands for which model, their
// stacking and keyboard order, and their fonts.
#include "host/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

constexpr int kFirstControlId = 1000;  // clear of IDOK and IDCANCEL, which the dialog keys send

struct NativeClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

NativeClass ClassFor(TControlKind kind, const wchar_t* paneClass) {
    switch (kind) {
    case TControlKind::Label: return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0};
    case TControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case TControlKind::FlatButton: return {L"BUTTON", BS_OWNERDRAW, 0};
    // Not an automatic check box: a click goes to the model, and the box shows what the model then says.
    case TControlKind::CheckBox: return {L"BUTTON", BS_CHECKBOX | WS_TABSTOP, 0};
    case TControlKind::ComboBox: return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
    case TControlKind::Edit: return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case TControlKind::Panel: return {paneClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case TControlKind::Shape:
    case TControlKind::Image: return {paneClass, 0, 0};
    case TControlKind::ProgressBar: return {PROGRESS_CLASSW, 0, 0};
    case TControlKind::Bevel: return {L"STATIC", SS_ETCHEDHORZ, 0};
    }
    return {L"STATIC", 0, 0};
}

bool TakesFocus(TControlKind kind) {
    return kind == TControlKind::Button || kind == TControlKind::CheckBox || kind == TControlKind::ComboBox ||
           kind == TControlKind::Edit;
}

bool IsWithin(const TControl* control, const TControl* ancestor) {
    for (const TControl* c = control->Parent; c != nullptr; c = c->Parent) {
        if (c == ancestor) return true;
    }
    return false;
}

bool PlainAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool MainWindow::CreateNatives() {
    INITCOMMONCONTROLSEX common = {sizeof common, ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&common);

    const std::vector<TControl*> controls = form_.Controls();
    natives_.clear();
    natives_.reserve(controls.size());  // Native pointers are kept (enteredEdit_): never reallocate
    for (TControl* control : controls) {
        const NativeClass cls = ClassFor(control->Kind, kPaneClass);
        const int id = kFirstControlId + static_cast<int>(natives_.size());
        const HWND hwnd = ::CreateWindowExW(
            cls.exStyle, cls.name, L"", WS_CHILD | WS_CLIPSIBLINGS | cls.style, control->Left, control->Top,
            control->Width, control->Height, ParentWindow(*control), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
            instance_, this);
        if (hwnd == nullptr) return false;
        Native native;
        native.model = control;
        native.hwnd = hwnd;
        natives_.push_back(std::move(native));
    }
    OrderSiblings();
    return true;
}

void MainWindow::OrderSiblings() {
    // Stacking follows the toolkit: pictures, shapes and bevels at the back, labels above them, then the
    // controls that take focus in tab order (which is also the order the dialog keys walk), and in front
    // the windowed controls that take no focus, such as the progress panel shown over the options.
    auto layer = [this](const Native& n) {
        switch (n.model->Kind) {
        case TControlKind::Image:
        case TControlKind::Shape:
        case TControlKind::Bevel: return 3;
        case TControlKind::Label: return 2;
        case TControlKind::Panel:
            for (const Native& other : natives_) {
                if (TakesFocus(other.model->Kind) && IsWithin(other.model, n.model)) return 1;
            }
            return 0;
        default: return TakesFocus(n.model->Kind) ? 1 : 0;
        }
    };
    std::vector<std::pair<std::tuple<HWND, int, int, int>, HWND>> order;
    for (size_t i = 0; i < natives_.size(); ++i) {
        const Native& n = natives_[i];
        const int l = layer(n);
        const int created = static_cast<int>(i);
        // In tab order within the focus layer; elsewhere the later control lies on top, as it paints last.
        const int primary = l == 1 ? n.model->TabOrder : -created;
        order.push_back({{::GetParent(n.hwnd), l, primary, created}, n.hwnd});
    }
    std::sort(order.begin(), order.end());
    HWND previous = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
        const bool first = i == 0 || std::get<0>(order[i].first) != std::get<0>(order[i - 1].first);
        const HWND after = first ? HWND_TOP : previous;
        ::SetWindowPos(order[i].second, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = order[i].second;
    }
}

HWND MainWindow::ParentWindow(const TControl& control) const {
    for (const Native& n : natives_) {
        if (n.model == control.Parent) return n.hwnd;
    }
    return hwnd_;
}

MainWindow::Native* MainWindow::Find(HWND hwnd) {
    for (Native& n : natives_) {
        if (n.hwnd == hwnd && hwnd != nullptr) return &n;
    }
    return nullptr;
}

HFONT MainWindow::FontFor(const TFont& font) {
    const FontKey key{font.name, font.height, font.bold};
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    LOGFONTW logical = {};
    logical.lfHeight = -font.height;  // the character height in pixels, as the toolkit's font height
    logical.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    // A Korean face is asked for with the Korean character set, so that Windows maps it to a font with
    // Hangul even where that face is missing; a Latin face keeps the default set.
    logical.lfCharSet = PlainAscii(font.name) ? DEFAULT_CHARSET : HANGUL_CHARSET;
    logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logical.lfQuality = DEFAULT_QUALITY;
    logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = win32::Widen(font.name).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), logical.lfFaceName);
    const HFONT handle = ::CreateFontIndirectW(&logical);
    fonts_[key] = handle;
    return handle;
}

}  // namespace talvona
