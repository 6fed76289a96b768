/*
 * Pins down the text of a log entry, the name of the day's file and the way the form writes to it.
 * The formatting functions are tested directly with a fixed time, while the WriteLogTest fixture
 * goes through a simulated PC whose form already logs in the install folder. The later tests cover
 * failed writes, which must stay silent, and message boxes, which leave both a log line and a
 * journal entry.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/log_line.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::Cp949;
using testing::SimPc;

const LocalTime kNoon{2025, 3, 14, 12, 5, 9, 7};

TEST(LogLine, PadsOrCutsTheStepNameToFortyColumns) {
    const struct {
        std::string step;
        std::string column;
    } cases[] = {
        {"SetupButtonClick-ErrBox", "SetupButtonClick-ErrBox" + std::string(17, ' ')},
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(45, 'y'), std::string(40, 'y')},
        {"", std::string(40, ' ')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLogEntry(false, kNoon, c.step, "m"), "Msg 2025-03-14_12:05:09.007 <" + c.column + "> m\r\n");
    }
}

TEST(LogLine, ContinuesAMultiLineMessageOnUnprefixedLines) {
    // Each carriage return in the message becomes CR LF, and the entry then adds its own line end,
    // so a message ending in a return leaves an empty line behind it.
    EXPECT_EQ(FormatLogEntry(true, kNoon, "Step", "first\rsecond\r"),
              "Err 2025-03-14_12:05:09.007 <Step" + std::string(36, ' ') + "> first\r\nsecond\r\n\r\n");
}

TEST(LogLine, CountsKoreanCharactersNotBytes) {
    // The two syllables take six bytes in UTF-8 but count as two columns, so a width of 4 adds two
    // spaces. A cut by bytes could split a character.
    EXPECT_EQ(FitColumn("설치", 4), "설치  ");
    EXPECT_EQ(FitColumn("가나다라마", 3), "가나다");
}

TEST(LogFile, IsNamedByTheDay) {
    EXPECT_EQ(LogFileName("D:\\Talvona\\ZentraVelmora\\Log", kNoon), "D:\\Talvona\\ZentraVelmora\\Log\\Setup_20250314.log");
}

// The log of a run that has begun to change the PC, in the install folder's Log.
class WriteLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads the fixture's member at each call, so a test can change now between
        // lines.
        pc.Os().SetClock([this] { return now; });
        pc.Form().SetupFolderEdit.Text = "D:\\Shop\\";
        pc.Form().LogInInstallFolder();
    }
    SimPc pc;
    LocalTime now = kNoon;
};

TEST_F(WriteLogTest, AppendsCodePage949LinesWithCrLf) {
    pc.Form().WriteLog("InstallProgram", "설치 시작", false);
    pc.Form().WriteLog("InstallProgram", "둘째", true);
    // ReadFile returns the raw bytes of the file, so the expected text is converted to code page
    // 949 before comparing. InstallProgram has 14 characters, hence 26 spaces.
    const std::string expected = Cp949("Msg 2025-03-14_12:05:09.007 <InstallProgram" + std::string(26, ' ') +
                                       "> 설치 시작\r\nErr 2025-03-14_12:05:09.007 <InstallProgram" +
                                       std::string(26, ' ') + "> 둘째\r\n");
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Log\\Setup_20250314.log"), expected);
}

TEST_F(WriteLogTest, KeepsEarlierLinesOfTheDay) {
    pc.WriteFile("D:\\Shop\\Log\\Setup_20250314.log", "earlier line\r\n");
    pc.Form().WriteLog("A", "x", false);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Log\\Setup_20250314.log").rfind("earlier line\r\nMsg ", 0), 0u);
}

TEST_F(WriteLogTest, AFolderWithoutBackslashLogsBesideIt) {
    pc.Form().SetupFolderEdit.Text = "D:\\Shop";
    pc.Form().WriteLog("A", "x", false);
    // Log is appended to the folder text as it stands, so the missing backslash yields D:\ShopLog.
    // The text is read when the line is written, not kept from LogInInstallFolder.
    EXPECT_TRUE(pc.Exists("D:\\ShopLog\\Setup_20250314.log"));
}

TEST_F(WriteLogTest, NothingIsWrittenWithoutAnInstallFolder) {
    pc.Form().SetupFolderEdit.Text = "";
    pc.Form().WriteLog("A", "x", false);
    EXPECT_FALSE(pc.Exists("D:\\Shop\\Log"));
}

TEST_F(WriteLogTest, ALogFileHeldByAnotherProgramLosesTheLineSilently) {
    pc.WriteFile("D:\\Shop\\Log\\Setup_20250314.log", "kept\r\n");
    pc.Os().SetFileInUse("D:\\Shop\\Log\\Setup_20250314.log", true);
    pc.Form().WriteLog("A", "lost", false);
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Log\\Setup_20250314.log"), "kept\r\n");
}

TEST_F(WriteLogTest, ALogFolderRemovedDuringTheRunIsMadeAgainForTheNextLine) {
    pc.Form().WriteLog("A", "first", false);
    // Deleting through the host path happens behind the form's back, so the next line must
    // recreate the folder and start a new file.
    std::filesystem::remove_all(pc.Os().HostPath("D:\\Shop\\Log"));
    pc.Form().WriteLog("A", "second", false);
    const std::string log = pc.ReadFile("D:\\Shop\\Log\\Setup_20250314.log");
    EXPECT_EQ(log.find("first"), std::string::npos);
    EXPECT_NE(log.find("> second\r\n"), std::string::npos) << log;
}

TEST_F(WriteLogTest, AnUncreatableLogFolderIsSilent) {
    pc.Form().SetupFolderEdit.Text = "Q:\\Shop\\";
    pc.Form().MsgBox("hello", "Step");
    // MsgBox also tries to log. If a failed write raised an error box, the journal would hold a
    // second entry.
    EXPECT_EQ(pc.Journal().size(), 1u) << "only the box itself, no error box about the log";
}

TEST_F(WriteLogTest, TheDateOfTheFileNameIsTakenBeforeTheTimeStamp) {
    int calls = 0;
    pc.Os().SetClock([&calls] {
        // The first reading names the file for 14 March and later ones stamp the line with 15
        // March, so an entry written across midnight stays in the earlier day's file.
        return ++calls == 1 ? LocalTime{2025, 3, 14, 23, 59, 59, 999} : LocalTime{2025, 3, 15, 0, 0, 0, 0};
    });
    pc.Form().WriteLog("A", "midnight", false);
    EXPECT_NE(pc.ReadFile("D:\\Shop\\Log\\Setup_20250314.log").find("2025-03-15_00:00:00.000"), std::string::npos);
}

TEST(Boxes, LogWithTheirSuffixAndAreJournaled) {
    SimPc pc;
    // One answer is scripted and the first AskBox uses it up. The second question finds none and
    // is journaled as no with unanswered=yes.
    pc.Script("answer yes");
    pc.Os().SetClock([] { return kNoon; });
    pc.Form().SetupFolderEdit.Text = "D:\\Shop\\";
    pc.Form().LogInInstallFolder();
    pc.Form().MsgBox("정보", "Step");
    pc.Form().ErrBox("오류", "Step");
    EXPECT_TRUE(pc.Form().AskBox("질문", "Step"));
    EXPECT_FALSE(pc.Form().AskBox("둘째 질문", ""));
    const std::string log = pc.Os().FromAnsi(pc.ReadFile("D:\\Shop\\Log\\Setup_20250314.log"));
    EXPECT_NE(log.find("Msg 2025-03-14_12:05:09.007 <Step-MsgBox"), std::string::npos);
    EXPECT_NE(log.find("Err 2025-03-14_12:05:09.007 <Step-ErrBox"), std::string::npos);
    EXPECT_NE(log.find("Msg 2025-03-14_12:05:09.007 <Step-AskBox"), std::string::npos);
    EXPECT_EQ(log.find("둘째 질문"), std::string::npos) << "an empty step name logs nothing";
    const std::vector<std::string> journal = pc.Journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0], "box kind=information title=\"Talvona ZentraVelmora Setup\" text=정보 answer=ok");
    EXPECT_EQ(journal[1], "box kind=error title=\"Talvona ZentraVelmora Setup\" text=오류 answer=ok");
    EXPECT_EQ(journal[2], "box kind=question title=\"Talvona ZentraVelmora Setup\" text=질문 answer=yes");
    EXPECT_EQ(journal[3], "box kind=question title=\"Talvona ZentraVelmora Setup\" text=\"둘째 질문\" answer=no unanswered=yes");
}

}  // namespace
}  // namespace talvona
