// From the operator to the model: the native controls' notifications become the models' clicks,
// choices, text and focus handlers; after each, the window shows what the model made of it.
#include "host/win32/main_window.h"

#include <imm.h>

#include <exception>

#include "platform/win32/win32_text.h"
#include "services/log.h"

namespace talvona {
namespace {

enum class ImeMode { Hangul, Alphanumeric };

// The dealer's name is typed in Hangul, the phone number in Latin letters and digits.
struct ImeField {
    const char* control;
    ImeMode mode;
};
constexpr ImeField kImeFields[] = {{"ProxyNameEdit", ImeMode::Hangul}, {"ProxyPhoneEdit", ImeMode::Alphanumeric}};

// Switches the input method of a focused edit. imm32 is loaded by its full path (never from the program's
// folder) and reached through GetProcAddress, so that a system without it simply skips this.
void SetImeMode(HWND edit, ImeMode mode) {
    using GetContextFn = HIMC(WINAPI*)(HWND);
    using ReleaseContextFn = BOOL(WINAPI*)(HWND, HIMC);
    using SetOpenStatusFn = BOOL(WINAPI*)(HIMC, BOOL);
    using GetConversionFn = BOOL(WINAPI*)(HIMC, DWORD*, DWORD*);
    using SetConversionFn = BOOL(WINAPI*)(HIMC, DWORD, DWORD);
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const HMODULE imm = ::LoadLibraryW((std::wstring(system, length) + L"\\imm32.dll").c_str());
    if (imm == nullptr) return;
    auto proc = [imm](const char* name) { return reinterpret_cast<void (*)()>(::GetProcAddress(imm, name)); };
    const auto getContext = reinterpret_cast<GetContextFn>(proc("ImmGetContext"));
    const auto releaseContext = reinterpret_cast<ReleaseContextFn>(proc("ImmReleaseContext"));
    const auto setOpen = reinterpret_cast<SetOpenStatusFn>(proc("ImmSetOpenStatus"));
    const auto getConversion = reinterpret_cast<GetConversionFn>(proc("ImmGetConversionStatus"));
    const auto setConversion = reinterpret_cast<SetConversionFn>(proc("ImmSetConversionStatus"));
    if (getContext && releaseContext && setOpen && getConversion && setConversion) {
        if (const HIMC context = getContext(edit)) {
            DWORD conversion = 0, sentence = 0;
            getConversion(context, &conversion, &sentence);
            if (mode == ImeMode::Hangul) {
                setOpen(context, TRUE);
                conversion |= IME_CMODE_HANGUL;
            } else {
                conversion &= ~static_cast<DWORD>(IME_CMODE_HANGUL | IME_CMODE_FULLSHAPE);
            }
            setConversion(context, conversion, sentence);
            releaseContext(edit, context);
        }
    }
    ::FreeLibrary(imm);
}

std::string WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
    return win32::Narrow(text.data(), static_cast<size_t>(copied));
}

}  // namespace

void MainWindow::Invoke(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        // As the toolkit does with an exception that leaves a handler: say what, and carry on.
        platform_.MessageBox(error.what(), SetupTitle(), BoxKind::Error);
    }
    AfterEvent();
}

void MainWindow::OnCommand(HWND child, UINT code) {
    Native* n = Find(child);
    if (n == nullptr || finishing_) return;
    // What the refresh writes is not the operator's doing. A field that loses focus because the refresh
    // disabled or hid it is left without an exit handler, but entering it again is a new entry.
    if (writing_) {
        if (code == EN_KILLFOCUS && enteredEdit_ == n) enteredEdit_ = nullptr;
        return;
    }
    TControl* model = n->model;
    switch (model->Kind) {
    case TControlKind::Button:
    case TControlKind::FlatButton:
        if (code == BN_CLICKED) Invoke([model] { static_cast<TButton*>(model)->Click(); });
        break;
    case TControlKind::CheckBox:
        if (code == BN_CLICKED) {
            auto* box = static_cast<TCheckBox*>(model);
            Invoke([box] {
                if (box->Usable()) box->SetChecked(!box->Checked());
            });
        }
        break;
    case TControlKind::Label:
        if (code == STN_CLICKED) {
            auto* label = static_cast<TLabel*>(model);
            if (label->OnClick) Invoke(label->OnClick);
        }
        break;
    case TControlKind::ComboBox:
        if (code == CBN_SELCHANGE) {
            auto* list = static_cast<TComboBox*>(model);
            const int index = static_cast<int>(::SendMessageW(child, CB_GETCURSEL, 0, 0));
            n->itemIndex = index;
            Invoke([list, index] { list->Pick(index); });
        }
        break;
    case TControlKind::Edit:
        if (code == EN_CHANGE) {
            auto* edit = static_cast<TEdit*>(model);
            edit->Text = WindowText(child);
            n->text = edit->Text;
            AfterEvent();
        } else if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
            OnEditFocus(*n, code == EN_SETFOCUS);
        }
        break;
    default:
        break;
    }
}

void MainWindow::OnEditFocus(Native& n, bool gained) {
    auto* edit = static_cast<TEdit*>(n.model);
    if (gained) {
        for (const ImeField& field : kImeFields) {
            if (edit->Name == field.control) SetImeMode(n.hwnd, field.mode);
        }
        // Coming back to the window into the same field is no new entry.
        if (enteredEdit_ == &n) return;
        enteredEdit_ = &n;
        if (edit->OnEnter) Invoke(edit->OnEnter);
        return;
    }
    // Focus leaving the window (another program, a message box) is no exit from the field.
    if (!active_) return;
    if (enteredEdit_ == &n) enteredEdit_ = nullptr;
    if (edit->OnExit) Invoke(edit->OnExit);
}

}  // namespace talvona
