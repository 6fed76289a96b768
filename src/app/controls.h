// Headless models of the window's controls, with the toolkit's semantics: setting a check box's checked
// state from code runs its click handler when the state changes; setting a list's selection runs nothing.
// On Windows a native control mirrors each model; on Linux the operator script drives them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvona {

// A colour as 0x00RRGGBB, or a system colour as 0xFF000000 | index.
using TColor = uint32_t;
constexpr TColor SystemColor(uint32_t index) { return 0xFF000000u | index; }
constexpr TColor clBlack = 0x000000;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clPlain = 0xEEEEEE;
constexpr TColor clInfoBk = SystemColor(24);  // the tooltip background
constexpr TColor clWindowBack = 0x7E7E7E;

enum class TControlKind { Label, Button, FlatButton, CheckBox, ComboBox, Edit, Panel, Shape, ProgressBar, Image, Bevel };

struct TFont {
    std::string name = "돋움";
    int height = 13;  // pixels
    bool bold = true;
    TColor color = 0x404040;
};

class TControl {
public:
    TControl(std::string name, TControlKind kind) : Name(std::move(name)), Kind(kind) {}
    virtual ~TControl() = default;

    std::string Name;
    TControlKind Kind;
    TControl* Parent = nullptr;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Enabled = true;
    bool Visible = true;
    std::string Caption;
    TColor Color = clWindowBack;
    bool Transparent = false;
    TFont Font;
    int TabOrder = -1;

    // A control counts as usable by the operator when it and every parent are enabled and visible.
    bool Usable() const;
};

// Which edge of a self-sizing label stays put when its text grows.
enum class TAlignment { LeftJustify, RightJustify };

class TLabel : public TControl {
public:
    explicit TLabel(std::string name) : TControl(std::move(name), TControlKind::Label) {}
    std::function<void()> OnClick;
    TAlignment Alignment = TAlignment::LeftJustify;
};

class TButton : public TControl {
public:
    TButton(std::string name, bool flat = false)
        : TControl(std::move(name), flat ? TControlKind::FlatButton : TControlKind::Button) {}
    std::function<void()> OnClick;
    // What an operator's click does: runs the handler only while the button can be used.
    void Click();
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(std::string name) : TControl(std::move(name), TControlKind::CheckBox) {}
    bool Checked() const { return checked_; }
    // Runs OnClick when the state changes, as an operator's click does.
    void SetChecked(bool value);
    std::function<void()> OnClick;

private:
    bool checked_ = false;
};

class TComboBox : public TControl {
public:
    explicit TComboBox(std::string name) : TControl(std::move(name), TControlKind::ComboBox) {}
    std::vector<std::string> Items;
    int ItemIndex = -1;  // setting it from code runs nothing
    int DropDownCount = 8;
    std::string Text() const;
    void Clear() { Items.clear(); ItemIndex = -1; }
    // What an operator's choice does: select and run OnChange.
    void Pick(int index);
    std::function<void()> OnChange;
};

class TEdit : public TControl {
public:
    explicit TEdit(std::string name) : TControl(std::move(name), TControlKind::Edit) {}
    std::string Text;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
};

class TPanel : public TControl {
public:
    explicit TPanel(std::string name) : TControl(std::move(name), TControlKind::Panel) {}
};

class TShape : public TControl {
public:
    explicit TShape(std::string name) : TControl(std::move(name), TControlKind::Shape) {}
    TColor BrushColor = 0;
    TColor PenColor = 0;
    int PenWidth = 1;
};

class TProgressBar : public TControl {
public:
    explicit TProgressBar(std::string name) : TControl(std::move(name), TControlKind::ProgressBar) {}
    int64_t Min = 0, Max = 100, Position = 0;
};

class TImage : public TControl {
public:
    explicit TImage(std::string name) : TControl(std::move(name), TControlKind::Image) {}
};

class TBevel : public TControl {
public:
    explicit TBevel(std::string name) : TControl(std::move(name), TControlKind::Bevel) {}
};

}  // namespace talvona
