#include "host/sim/operator_driver.h"

#include "base/text.h"

namespace talvona::sim {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// An exact text match wins over a position: with items A, B and C, "1" matches no text and gives
// index 1, which is B. The position is not compared with the list's length here, so the caller
// must check the range; -1 means neither reading worked.
int FindItem(const TComboBox& list, const std::string& item) {
    for (size_t i = 0; i < list.Items.size(); ++i) {
        if (list.Items[i] == item) return static_cast<int>(i);
    }
    // Not an item's text: its position, when it is a number at all.
    const std::optional<uint64_t> position = ParseUnsigned(item, 10, INT32_MAX);
    return position ? static_cast<int>(*position) : -1;
}

// Carries out one line; returns what the journal says about it when it could not be done.
std::string Perform(TSetupMainForm& form, const OperatorLine& line) {
    // Tested ahead of the arguments because closing names no control.
    if (line.verb == "close") {
        if (!form.SystemMenu) return "the window has no close box while busy";
        form.Close();
        return "";
    }
    if (line.args.empty()) return "no control named";
    TControl* control = form.FindControl(line.args[0]);
    if (control == nullptr) return "no such control";
    if (!control->Usable()) return "the control is disabled or hidden";
    const std::string arg = line.args.size() > 1 ? line.args[1] : "";
    if (line.verb == "click") {
        if (auto* box = dynamic_cast<TCheckBox*>(control)) box->SetChecked(!box->Checked());
        else if (auto* button = dynamic_cast<TButton*>(control)) button->Click();
        else if (auto* label = dynamic_cast<TLabel*>(control); label && label->OnClick) label->OnClick();
        else return "cannot be clicked";
    } else if (line.verb == "check") {
        auto* box = dynamic_cast<TCheckBox*>(control);
        if (box == nullptr) return "not a check box";
        // Only "off", in any letter case, unticks; a line without a value ticks the box.
        box->SetChecked(LowerAscii(arg) != "off");
    } else if (line.verb == "pick") {
        auto* list = dynamic_cast<TComboBox*>(control);
        if (list == nullptr) return "not a list";
        const int index = FindItem(*list, arg);
        if (index < 0 || index >= static_cast<int>(list->Items.size())) return "no such item";
        list->Pick(index);
    } else if (line.verb == "type" || line.verb == "enter" || line.verb == "leave") {
        auto* edit = dynamic_cast<TEdit*>(control);
        if (edit == nullptr) return "not a text field";
        // Typing runs neither OnEnter nor OnExit from here; a script that needs those handlers
        // must have its own enter and leave lines.
        if (line.verb == "type") edit->Text = arg;
        if (line.verb == "enter" && edit->OnEnter) edit->OnEnter();
        if (line.verb == "leave" && edit->OnExit) edit->OnExit();
    } else {
        return "unknown action";
    }
    return "";
}

}  // namespace

void WatchTransfers(TSetupMainForm& form, SimPlatform& pc) {
    pc.SetMessageHook([&form, &pc] {
        std::optional<OperatorLine> line = pc.TakeDueTransferAction();
        if (!line) return;
        pc.GetJournal().Write("operator", {{"action", "close"}, {"during", line->args[0]}, {"line", std::to_string(line->number)}});
        const std::string failure = Perform(form, *line);
        if (!failure.empty()) pc.GetJournal().Write("operator", {{"ignored", failure}, {"line", std::to_string(line->number)}});
    });
}

void RunOperator(TSetupMainForm& form, SimPlatform& pc) {
    WatchTransfers(form, pc);
    while (!form.Closed && !form.Terminated) {
        std::optional<OperatorLine> line = pc.Script().TakeNext();
        if (!line) {
            pc.GetJournal().Write("operator", {{"action", "close"}, {"reason", "script ended"}});
            form.Close();
            break;
        }
        Fields fields = {{"action", line->verb}};
        for (size_t i = 0; i < line->args.size(); ++i) fields.emplace_back(i == 0 ? "control" : "value", line->args[i]);
        fields.emplace_back("line", std::to_string(line->number));
        const bool answerOutOfTurn = line->verb == "answer" || line->verb == "browse" || line->verb == "release";
        const std::string refused = answerOutOfTurn ? "no question or browser was open" : "";
        if (!refused.empty()) fields.emplace_back("ignored", refused);
        // Journalled before Perform, so that entries the action itself causes follow the line they
        // belong to.
        pc.GetJournal().Write("operator", fields);
        if (!refused.empty()) continue;
        const std::string failure = Perform(form, *line);
        if (!failure.empty()) pc.GetJournal().Write("operator", {{"ignored", failure}, {"line", std::to_string(line->number)}});
    }
}

}  // namespace talvona::sim
