/*
 * Runs the control models' handlers: a button's click needs it usable, while a check box or list
 * runs its handler even when disabled.
 */
#include "app/controls.h"

namespace talvona {

bool TControl::Usable() const {
    for (const TControl* c = this; c != nullptr; c = c->Parent) {
        if (!c->Enabled || !c->Visible) return false;
    }
    return true;
}

void TButton::Click() {
    if (Usable() && OnClick) OnClick();
}

void TCheckBox::SetChecked(bool value) {
    if (checked_ == value) return;
    // Stored first, so the handler reads the new state.
    checked_ = value;
    if (OnClick) OnClick();
}

std::string TComboBox::Text() const {
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size())) return "";
    return Items[static_cast<size_t>(ItemIndex)];
}

void TComboBox::Pick(int index) {
    ItemIndex = index;
    if (OnChange) OnChange();
}

}  // namespace talvona
