/*
 * Checks how a file's bytes become UTF-8 text: a leading mark selects UTF-16 or UTF-8, and bytes
 * without one go to the converter passed in.
 */
#include "base/windows_text.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

// The ANSI step is marked, so each row shows which way the bytes went.
std::string MarkedAnsi(const std::string& bytes) { return "ansi:" + bytes; }

// The UTF-16 rows state their length because they hold zero bytes, where a plain literal would
// end. In the UTF-8 rows each bad byte gets a replacement character of its own: ED A0 80 gives
// three, the cut-off ED 95 two.
TEST(WindowsText, MarksDecideAndBadBytesBecomeReplacementCharacters) {
    const std::string fffd = kReplacementCharacter;
    const struct {
        const char* name;
        std::string bytes, text;
    } cases[] = {
        {"UTF-16 after FF FE", std::string("\xFF\xFE" "A\0\x5C\xD5", 6), "A한"},
        {"UTF-16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {"UTF-16 unpaired surrogate", std::string("\xFF\xFE\x00\xD8" "B\0", 6), fffd + "B"},
        {"UTF-16 odd last byte", std::string("\xFF\xFE" "A\0B", 5), "A" + fffd},
        {"UTF-8 after EF BB BF", "\xEF\xBB\xBF[VAN]\r\n한=1", "[VAN]\r\n한=1"},
        {"UTF-8 with a stray byte", "\xEF\xBB\xBFKIS\x80=1\xED\x95", "KIS" + fffd + "=1" + fffd + fffd},
        {"UTF-8 surrogate form", "\xEF\xBB\xBF\xED\xA0\x80", fffd + fffd + fffd},
        {"no mark is ANSI", "[VAN]\xB0\xA1", "ansi:[VAN]\xB0\xA1"},
        {"a lone FF is ANSI", "\xFF", "ansi:\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeWindowsText(c.bytes, MarkedAnsi), c.text) << c.name;
}

}  // namespace
}  // namespace talvona
