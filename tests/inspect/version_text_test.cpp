/*
 * Runs tables of texts through TextToInt and TextToVersion, where a text that cannot be read gives
 * zeros.
 */
#include "base/version_text.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

// The limit is on length: nine digits are read, while ten give 0 even though 1234567890 would fit
// in 32 bits.
TEST(TextToInt, ReadsOnlyShortDecimalTexts) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"123456789", 123456789}, {"1234567890", 0}, {"", 0}, {"12a", 0}, {"-5", -5}, {"0", 0}, {"007", 7},
        {"6", 6},                 {"1.5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.expected) << "text '" << c.text << "'";
}

// "4.5" gives 50 and "4.05" gives 5; digits past the second are cut, so "4.123456" gives 12. Empty
// text is a valid zero, but a second dot fails.
TEST(TextToVersion, CountsTheMinorNumberInHundredths) {
    const struct {
        const char* text;
        bool ok;
        int32_t major, minor;
    } cases[] = {
        {"4.5", true, 4, 50},  {"4.05", true, 4, 5},  {"3.1", true, 3, 10}, {"10.50", true, 10, 50},
        {"5.0", true, 5, 0},   {"9", true, 9, 0},     {"", true, 0, 0},     {"1.8.0", false, 0, 0},
        {"4.5.2", false, 0, 0}, {"abc", false, 0, 0}, {"2.0.50727", false, 0, 0}, {"4.123456", true, 4, 12},
    };
    for (const auto& c : cases) {
        // Values no row expects, so a failed conversion must be seen to reset the pair.
        TVersion pair{99, 99};
        EXPECT_EQ(TextToVersion(c.text, pair), c.ok) << "text '" << c.text << "'";
        EXPECT_EQ(pair, (TVersion{c.major, c.minor})) << "text '" << c.text << "'";
    }
}

}  // namespace
}  // namespace talvona
