/*
 * Runs the setup form's file helpers (copying a file, making and deleting folders, checking free
 * space) on a simulated PC. A test seeds files, locks or drives in a SimPc, calls a helper and
 * then reads back the file system, the journal of boxes shown and the setup log. The log is looked
 * up under the folder entered in SetupFolderEdit, so the fixture fills that in before a test body
 * runs. The copy, make and delete helpers report failure by returning false, while the space check
 * throws a SetupError whose text is the message.
 */
#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form().WindowsFolder = "C:\\Windows\\";
        form().SetupFolderEdit.Text = "D:\\Shop\\";
    }
    TSetupMainForm& form() { return pc.Form(); }
    std::string Log() { return pc.SetupLog("D:\\Shop\\"); }
    SimPc pc;
};

TEST_F(FileOpsTest, CopyReplacesAnExistingTarget) {
    pc.WriteFile("D:\\Src\\a.exe", "new");
    pc.WriteFile("D:\\Shop\\a.exe", "old");
    EXPECT_TRUE(form().CopyFile("InstallProgram", "D:\\Src\\a.exe", "D:\\Shop\\a.exe"));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\a.exe"), "new");
}

// A held library below the Windows folder counts as success: the call returns true, the old
// content stays and no box appears. The source and target names differ only in case.
TEST_F(FileOpsTest, CopyLeavesALockedLibraryInsideTheWindowsFolder) {
    pc.WriteFile("D:\\Src\\x.ocx", "new");
    pc.WriteFile("C:\\Windows\\SysWOW64\\X.OCX", "old");
    pc.Os().SetFileInUse("C:\\Windows\\SysWOW64\\X.OCX", true);
    EXPECT_TRUE(form().CopyFile("InstallProgram", "D:\\Src\\x.ocx", "C:\\Windows\\SysWOW64\\X.OCX"));
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\SysWOW64\\X.OCX"), "old");
    EXPECT_TRUE(pc.Journal().empty()) << "no question for a library in the Windows folder";
}

// No answer is scripted, so the single box ends as a no and the copy gives up with the old file in
// place.
TEST_F(FileOpsTest, CopyAsksWhileTargetInUseAndStopsOnNo) {
    pc.WriteFile("D:\\Src\\a.exe", "new");
    pc.WriteFile("D:\\Shop\\a.exe", "old");
    pc.Os().SetFileInUse("D:\\Shop\\a.exe", true);
    EXPECT_FALSE(form().CopyFile("InstallProgram", "D:\\Src\\a.exe", "D:\\Shop\\a.exe"));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\a.exe"), "old");
    const std::vector<std::string> journal = pc.Journal();
    // ASSERT, not EXPECT, because journal[0] below would be undefined on an empty journal.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("'a.exe' 파일이 실행 중이거나 열려있어 설치할 수 없습니다."), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("<InstallProgram-CopyFile-AskBox"), std::string::npos);
    EXPECT_NE(log.find("Err "), std::string::npos);
    // The tag is padded to 40 characters inside the brackets: "InstallProgram-CopyFile" has 23,
    // and 17 spaces fill the rest.
    EXPECT_NE(log.find("<InstallProgram-CopyFile" + std::string(17, ' ') + "> 파일 복사 실패"), std::string::npos);
}

// The scripted yes leads to another attempt, which finds the file still held and asks again. No
// answer is left for that second box, and this ends the loop instead of repeating it forever.
TEST(CopyFileRetry, AsksAgainWhileTheFileStaysHeld) {
    SimPc pc;
    pc.Script("answer yes");
    pc.WriteFile("D:\\Src\\a.exe", "new");
    pc.WriteFile("D:\\Shop\\a.exe", "old");
    pc.Os().SetFileInUse("D:\\Shop\\a.exe", true);
    EXPECT_FALSE(pc.Form().CopyFile("", "D:\\Src\\a.exe", "D:\\Shop\\a.exe"));
    const std::vector<std::string> journal = pc.Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_NE(journal[1].find("unanswered=yes"), std::string::npos);
}

TEST(CopyFileRetry, CopiesOnceTheOperatorHasClosedTheProgram) {
    SimPc pc;
    // The order of the script matters: the lock is released before the yes is given, so the retry
    // finds the file free.
    pc.Script("release \"D:\\Shop\\a.exe\"").Script("answer yes");
    pc.WriteFile("D:\\Src\\a.exe", "new");
    pc.WriteFile("D:\\Shop\\a.exe", "old");
    pc.Os().SetFileInUse("D:\\Shop\\a.exe", true);
    EXPECT_TRUE(pc.Form().CopyFile("", "D:\\Src\\a.exe", "D:\\Shop\\a.exe"));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\a.exe"), "new");
    EXPECT_EQ(pc.Journal().size(), 2u);
}

TEST_F(FileOpsTest, CopyOfAMissingSourceFailsAndLogsOnlyWithAStepName) {
    EXPECT_FALSE(form().CopyFile("", "D:\\Src\\none.exe", "D:\\Shop\\none.exe"));
    // This check must come before the second call, whose step name causes the log to be written.
    // An empty step name leaves no trace, not even the Log folder.
    EXPECT_FALSE(pc.Exists("D:\\Shop\\Log"));
    EXPECT_FALSE(form().CopyFile("InstallProgram", "D:\\Src\\none.exe", "D:\\Shop\\none.exe"));
    EXPECT_NE(Log().find("파일 복사 실패"), std::string::npos);
}

TEST_F(FileOpsTest, MakeFolderCreatesEveryLevelAndAcceptsAnExistingFolder) {
    EXPECT_TRUE(form().MakeFolder("Step", "D:\\A\\B\\C\\", "젠트라 벨모라"));
    EXPECT_TRUE(pc.Exists("D:\\A\\B\\C"));
    // The marker file shows that the second call accepts the folder as it is and does not recreate
    // it. That call also leaves out the trailing backslash, so both spellings are covered.
    pc.WriteFile("D:\\A\\B\\C\\keep.txt", "x");
    EXPECT_TRUE(form().MakeFolder("Step", "D:\\A\\B\\C", "젠트라 벨모라"));
    EXPECT_TRUE(pc.Exists("D:\\A\\B\\C\\keep.txt"));
    EXPECT_TRUE(pc.Journal().empty());
}

TEST_F(FileOpsTest, MakeFolderOnAMissingDriveShowsTheSystemMessage) {
    EXPECT_FALSE(form().MakeFolder("SetupButtonClick", "Q:\\Shop\\", "설치"));
    const std::vector<std::string> journal = pc.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("kind=error"), std::string::npos);
    // The journal writes a carriage return as a backslash and an r, hence the doubled backslash in
    // the expected text.
    EXPECT_NE(journal[0].find("설치 폴더를 만들 수 없습니다.\\r지정된 경로를 찾을 수 없습니다."), std::string::npos);
    EXPECT_NE(Log().find("Err "), std::string::npos);
    EXPECT_NE(Log().find("<SetupButtonClick-MakeFolder"), std::string::npos);
}

// With both the step name and the caption empty, the return value is the only sign of the failure.
TEST_F(FileOpsTest, MakeFolderWithoutStepNameOrCaptionFailsSilently) {
    EXPECT_FALSE(form().MakeFolder("", "Q:\\Shop\\", ""));
    EXPECT_TRUE(pc.Journal().empty());
    EXPECT_FALSE(pc.Exists("D:\\Shop\\Log"));
}

// The last argument decides whether the folder itself goes too: false only empties it, true
// removes it. The calls build on each other, as the final one needs the folder to be gone already.
TEST_F(FileOpsTest, DeleteFolderEmptiesOrRemoves) {
    pc.WriteFile("D:\\Work\\a.txt");
    pc.WriteFile("D:\\Work\\sub\\b.txt");
    EXPECT_TRUE(form().DeleteFolder("Step", "D:\\Work", false));
    EXPECT_TRUE(pc.Exists("D:\\Work"));
    EXPECT_FALSE(pc.Exists("D:\\Work\\a.txt"));
    EXPECT_FALSE(pc.Exists("D:\\Work\\sub"));
    EXPECT_TRUE(form().DeleteFolder("Step", "D:\\Work\\", true));
    EXPECT_FALSE(pc.Exists("D:\\Work"));
    EXPECT_FALSE(form().DeleteFolder("Step", "D:\\Work\\", true)) << "a missing folder";
}

TEST_F(FileOpsTest, DeleteFolderRefusesAnEmptyOrOverlongPath) {
    pc.WriteFile("C:\\Setup\\keep.txt");
    EXPECT_FALSE(form().DeleteFolder("Step", "", false));
    EXPECT_TRUE(pc.Exists("C:\\Setup\\keep.txt")) << "the current directory is untouched";
    // Three characters of root and 255 of name make a path of 258 characters.
    const std::string longFolder = "D:\\" + std::string(255, 'a');
    EXPECT_FALSE(form().DeleteFolder("Step", longFolder, true));
}

// A held file does not stop the deletion of its neighbours. The false result says that something
// was left behind.
TEST_F(FileOpsTest, DeleteFolderKeepsWhatAnotherProgramHolds) {
    pc.WriteFile("D:\\Work\\held.txt");
    pc.WriteFile("D:\\Work\\free.txt");
    pc.Os().SetFileInUse("D:\\Work\\held.txt", true);
    EXPECT_FALSE(form().DeleteFolder("Step", "D:\\Work", false));
    EXPECT_TRUE(pc.Exists("D:\\Work\\held.txt"));
    EXPECT_FALSE(pc.Exists("D:\\Work\\free.txt"));
}

class CheckFreeSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // C: gets 1,048,576,000 bytes, exactly 1000 MB of 1,048,576 bytes each, and D: gets just
        // 5000 bytes, so that single bytes decide its cases.
        pc.Fact("Drives", "C", "fixed 1048576000").Fact("Drives", "D", "fixed 5000");
        pc.MakeDir("\\\\nas\\share\\pos");
    }
    SimPc pc;
};

// On success the result is the free space in bytes, not a yes or no. The file named in the path
// need not exist, and the case of the drive letter does not matter.
TEST_F(CheckFreeSpaceTest, MeasuresTheRootOfAnyPath) {
    const struct {
        const char* path;
        int64_t free;
    } cases[] = {
        {"C:\\Temp\\x.7z", 1048576000}, {"c:\\temp\\x.7z", 1048576000}, {"D:", 5000},
        {"\\\\nas\\share\\pos\\x.7z", int64_t{100} * 1024 * 1024 * 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(pc.Form().CheckFreeSpace(c.path, 10), c.free) << c.path;
}

// A required length of -1 means unknown and never throws here. The result is then the free space,
// or -1 when the drive cannot be measured.
TEST_F(CheckFreeSpaceTest, UnknownLengthSkipsTheCheck) {
    EXPECT_EQ(pc.Form().CheckFreeSpace("Q:\\none", -1), -1);
    EXPECT_EQ(pc.Form().CheckFreeSpace("D:\\x", -1), 5000);
}

// The free space must exceed the required length: 5000 bytes do not fit into 5000. An unmeasurable
// drive is refused even for 0 bytes. In the last row 2^63 - 1 bytes round up to 2^43 MB, which is
// the long number in the message.
TEST_F(CheckFreeSpaceTest, RefusesWhatDoesNotFitWithTheShortage) {
    const struct {
        const char* path;
        int64_t required;
        const char* message;
    } cases[] = {
        // A shortage of a few bytes counts up to a whole megabyte: never "0MB".
        {"D:\\x", 5000, "D:드라이브 용량이 부족합니다(1MB 부족)."},
        {"d:\\x", 5000, "d:드라이브 용량이 부족합니다(1MB 부족)."},
        {"C:\\x", 1048576000 + int64_t{1536} * 1024 * 1024, "C:드라이브 용량이 부족합니다(1,536MB 부족)."},
        {"Q:\\x", 0, "Q:드라이브 용량이 부족합니다(1MB 부족)."},
        {"", 0, "C:드라이브 용량이 부족합니다(1MB 부족)."},
        // The largest length against an unknown free space: no wrap into a negative shortage.
        {"Q:\\x", INT64_MAX, "Q:드라이브 용량이 부족합니다(8,796,093,022,208MB 부족)."},
    };
    for (const auto& c : cases) {
        try {
            pc.Form().CheckFreeSpace(c.path, c.required);
            // Reached only when the call did not throw, which would otherwise let a wrongly
            // accepted row pass unnoticed.
            ADD_FAILURE() << c.path << " passed";
        } catch (const SetupError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.path;
        }
    }
    // One byte below the free space is the largest length that is accepted.
    EXPECT_EQ(pc.Form().CheckFreeSpace("D:\\x", 4999), 5000);
}

}  // namespace
}  // namespace talvona
