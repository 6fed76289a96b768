// The saved choices' text and the resume entry's data.
#include "inspect/resume_state.h"

#include "platform/command_line.h"
#include "base/text.h"

namespace talvona {
namespace {

char Flag(bool value) { return value ? '1' : '0'; }

std::string TwoDigits(int position) {
    // Out-of-range positions such as -1 or 100 become two blanks, so the width never changes and
    // the fields after it keep their places; 7 becomes "07".
    if (position < 0 || position > 99) return "  ";
    return std::string(1, static_cast<char>('0' + position / 10)) + static_cast<char>('0' + position % 10);
}

// The character at a 1-based position; a blank beyond the end.
char At(const std::string& text, size_t position) { return position <= text.size() ? text[position - 1] : ' '; }

// Two characters of list position: two blanks or anything but digits give no selection.
int ListPosition(const std::string& text, size_t first) {
    const std::optional<uint64_t> position = ParseUnsigned(std::string{At(text, first), At(text, first + 1)});
    return position ? static_cast<int>(*position) : -1;
}

}  // namespace

// ParseSetupOption reads by fixed position, so each field must keep its width and order in both
// functions. Back and VAN chosen with VAN position 7 and reader position 2 give "1010700 00200".
std::string SetupOptionText(const SavedOptions& o) {
    std::string text;
    text += Flag(o.back);
    text += Flag(o.pos);
    text += Flag(o.van);
    text += o.van ? TwoDigits(o.vanIndex) : "  ";
    text += Flag(o.vanVCat);
    text += Flag(o.engine);
    text += o.engine && o.engineIndex >= 0 && o.engineIndex <= 9 ? static_cast<char>('0' + o.engineIndex) : ' ';
    text += Flag(o.dbFile);
    // The reader position depends on the VAN flag too: without VAN, both positions are saved as
    // blanks and come back as -1.
    text += o.van ? TwoDigits(o.readerIndex) : "  ";
    text += Flag(o.vanVCat2);
    text += Flag(o.duvessa);
    return text;
}

std::optional<SavedOptions> ParseSetupOption(const std::string& text) {
    // Nine characters reach through dbFile. The fields after it may be missing: At then yields
    // blanks, which give reader position -1 and two cleared flags.
    if (text.size() < 9) return std::nullopt;
    SavedOptions o;
    o.back = At(text, 1) == '1';
    o.pos = At(text, 2) == '1';
    o.van = At(text, 3) == '1';
    o.vanIndex = ListPosition(text, 4);
    o.vanVCat = At(text, 6) == '1';
    o.engine = At(text, 7) == '1';
    const char engine = At(text, 8);
    // A blank gives 0, not -1, so an engine position that was not saved, or did not fit one digit,
    // comes back as the first entry. Other non-digits give -1.
    o.engineIndex = engine == ' ' ? 0 : (engine >= '0' && engine <= '9' ? engine - '0' : -1);
    o.dbFile = At(text, 9) == '1';
    o.readerIndex = ListPosition(text, 10);
    o.vanVCat2 = At(text, 12) == '1';
    o.duvessa = At(text, 13) == '1';
    return o;
}

std::string ResumeEntryData(const std::string& programPath, const std::vector<std::string>& arguments) {
    return JoinSetupCommandLine(programPath, arguments);
}

}  // namespace talvona
