/*
 * Pins down the small text helpers with fixed inputs and expected results, Korean text among them.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

TEST(IncludeBackslash, AddsOneOnlyWhereMissing) {
    // An empty path stays empty, since a lone backslash would name the root of the current drive.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Temp", "C:\\Temp\\"}, {"C:\\Temp\\", "C:\\Temp\\"}, {"", ""}, {"D:", "D:\\"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(IncludeBackslash(in), out) << in;
}

TEST(FormatText, FillsEachPlaceholderInTurn) {
    EXPECT_EQ(FormatText("%s을(를) 설치하지 못했습니다.\r", {"7-Zip"}), "7-Zip을(를) 설치하지 못했습니다.\r");
    EXPECT_EQ(FormatText("Talvona %s Setup", {"ZentraVelmora"}), "Talvona ZentraVelmora Setup");
    EXPECT_EQ(FormatText("%s와 %s", {"a", "b"}), "a와 b");
}

TEST(FormatThousands, RoundsAndGroups) {
    EXPECT_EQ(FormatThousands(0.0), "0");
    EXPECT_EQ(FormatThousands(999.4), "999");
    EXPECT_EQ(FormatThousands(1234567.6), "1,234,568");
    // A half goes up to 1; rounding half to even would give 0.
    EXPECT_EQ(FormatThousands(0.5), "1");
}

TEST(SplitLines, TreatsCrLfCrAndLfAlike) {
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The first CR ends "a", then CR LF counts as one break and ends an empty line.
    EXPECT_EQ(SplitLines("a\r\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(LowerAscii, LeavesKoreanTextAlone) { EXPECT_EQ(LowerAscii("C:\\설치\\ABC.OCX"), "c:\\설치\\abc.ocx"); }

}  // namespace
}  // namespace talvona
