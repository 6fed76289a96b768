// The system's message texts as the setup shows them: inserts filled with the file the error is about,
// or the sentences that need them left out, and nothing at all for success.
#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// An empty subject means that no file is known.
struct InsertCase {
    const char* name;
    const char* text;
    const char* subject;
    const char* shown;
};

class FillMessageInsertsTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(FillMessageInsertsTest, LeavesNoHole) {
    EXPECT_EQ(FillMessageInserts(GetParam().text, GetParam().subject), GetParam().shown);
}

// An insert is a percent sign with a number from 1 up and may carry a format such as !s!; %1 and
// %2 both receive the one subject. Without a subject the whole sentence around the insert goes: of
// three sentences with %1 in the second, the first and third remain. A line break ends a sentence
// just as a full stop does.
INSTANTIATE_TEST_SUITE_P(
    Texts, FillMessageInsertsTest,
    ::testing::Values(
        InsertCase{"FilledWithTheFile", "%1은(는) 올바른 Win32 응용 프로그램이 아닙니다.", "C:\\Setup\\a.exe",
                   "C:\\Setup\\a.exe은(는) 올바른 Win32 응용 프로그램이 아닙니다."},
        InsertCase{"InsideASentence", "잘못된 %1 EXE 형식.", "D:\\x.exe", "잘못된 D:\\x.exe EXE 형식."},
        InsertCase{"EveryInsertWithItsFormat", "%1!s! and %2 differ.", "f", "f and f differ."},
        InsertCase{"OnlyTheHoledSentenceGoes", "The file is damaged. Run %1 again. Ask the maker.", "",
                   "The file is damaged. Ask the maker."},
        InsertCase{"AllHoledLeavesNothing", "잘못된 %1 EXE 형식.\r\n", "", ""},
        InsertCase{"APercentThatIsNoInsert", "100% 완료. %0 그대로.", "", "100% 완료. %0 그대로."},
        InsertCase{"LineEndsCloseASentence", "Line %1\nsecond line", "", "second line"},
        InsertCase{"TrailingLineBreakTrimmed", "지정된 파일을 찾을 수 없습니다.\r\n", "x", "지정된 파일을 찾을 수 없습니다."}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

TEST(SystemMessageTest, SuccessAddsNoText) {
    testing::SimPc pc;
    EXPECT_EQ(pc.Os().SystemMessage(winerr::Success), "");
    EXPECT_EQ(pc.Os().SystemMessage(winerr::Success, "C:\\a.exe"), "");
    EXPECT_EQ(pc.Os().SystemMessage(winerr::FileNotFound), "지정된 파일을 찾을 수 없습니다.");
}

TEST(SystemMessageTest, ABadProgramIsNamedOrItsCodeGiven) {
    testing::SimPc pc;
    constexpr uint32_t kBadExeFormat = 193;
    EXPECT_EQ(pc.Os().SystemMessage(kBadExeFormat, "C:\\Setup\\a.exe"), "C:\\Setup\\a.exe은(는) 올바른 Win32 응용 프로그램이 아닙니다.");
    // This message is a single sentence with an insert, so without a subject nothing of it would
    // remain; the numeric code is shown in its place.
    EXPECT_EQ(pc.Os().SystemMessage(kBadExeFormat), "시스템 오류 코드 193");
}

}  // namespace
}  // namespace talvona
