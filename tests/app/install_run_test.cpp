#include <gtest/gtest.h>

#include "platform/sim/journal.h"
#include "base/log_line.h"
#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

class InstallRunTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test clicks on a form that Start
    // has already terminated. The step list is cleared after Start, so steps that Start adds go
    // too.
    void SetUp() override {
        f().Start();
        ASSERT_FALSE(f().Terminated);
        // The driver is tested with probe steps of its own; the real steps have their own suites.
        f().Steps.clear();
    }
    TSetupMainForm& f() { return pc.Form(); }
    std::vector<std::string> Boxes() { return pc.JournalLines("box"); }
    // A step that records the window's state while it runs and then returns the given result.
    void AddStep(bool result) {
        // The step stores what it sees instead of asserting, and the test checks it after the
        // click. stepsRun adds up over all clicks of a test, while busyDuringRun keeps only the
        // latest step's view.
        f().Steps.push_back({"Probe", {}, [this, result] {
                                 busyDuringRun = f().Busy && !f().SystemMenu && !f().MainPanel.Enabled &&
                                                 !f().CloseButton.Enabled && f().ProgressPanel.Visible;
                                 ++stepsRun;
                                 return result;
                             }});
    }
    SimPc pc;
    bool busyDuringRun = false;
    int stepsRun = 0;
};

TEST_F(InstallRunTest, RefusesMissingAndSystemFolders) {
    const struct {
        const char* folder;
        const char* message;
    } cases[] = {
        {"", "설치 폴더를 지정하십시오."},
        {"C:\\Windows", "C:\\Windows 폴더에는 설치할 수 없습니다."},
        {"c:\\windows\\syswow64\\", "c:\\windows\\syswow64\\ 폴더에는 설치할 수 없습니다."},
        {"C:\\Program Files (x86)", "C:\\Program Files (x86) 폴더에는 설치할 수 없습니다."},
        {"C:", "C: 폴더에는 설치할 수 없습니다."},
        {"c:\\", "c:\\ 폴더에는 설치할 수 없습니다."},
        // Other spellings of the same folders, and folders that are not absolute.
        {"C:\\.", "C:\\. 폴더에는 설치할 수 없습니다."},
        {"C:/", "C:/ 폴더에는 설치할 수 없습니다."},
        {"C:\\Windows\\.", "C:\\Windows\\. 폴더에는 설치할 수 없습니다."},
        {"C:\\.\\Windows\\", "C:\\.\\Windows\\ 폴더에는 설치할 수 없습니다."},
        {"C:\\Temp\\..\\Windows\\SysWOW64", "C:\\Temp\\..\\Windows\\SysWOW64 폴더에는 설치할 수 없습니다."},
        {"\\\\?\\C:\\", "\\\\?\\C:\\ 폴더에는 설치할 수 없습니다."},
        {"POS", "POS 폴더에는 설치할 수 없습니다."},
        {"C:POS", "C:POS 폴더에는 설치할 수 없습니다."},
    };
    f().ProgramPosCheckBox.SetChecked(true);
    f().ProgramInstalledFolder.clear();
    // This step would succeed if it were reached, so the zero count at the end proves that no
    // folder in the table got as far as a run.
    AddStep(true);
    for (const auto& c : cases) {
        f().SetupFolderEdit.Text = c.folder;
        f().SetupButtonClick();
        ASSERT_FALSE(Boxes().empty());
        // The journal holds the escaped form of a text, so the expected message goes through the
        // same conversion. Its first character is dropped, which lets the message be found inside
        // a longer line. Boxes pile up over the loop, so only the newest one is compared.
        EXPECT_NE(Boxes().back().find(sim::JournalValue(c.message).substr(1)), std::string::npos) << Boxes().back();
        EXPECT_EQ(f().SetupFolderEdit.Text, c.folder) << "nothing changes";
    }
    EXPECT_EQ(stepsRun, 0);
}

TEST_F(InstallRunTest, AcceptsADriveRootAndAddsTheBackslash) {
    f().ProgramPosCheckBox.SetChecked(true);
    f().ProgramInstalledFolder.clear();
    bool folderMade = false;
    f().Steps.push_back({"Probe", {}, [this, &folderMade] {
                             folderMade = pc.Exists("D:\\Shop\\");
                             ++stepsRun;
                             return false;
                         }});
    f().SetupFolderEdit.Text = "D:\\Shop";
    f().SetupButtonClick();
    EXPECT_EQ(f().SetupFolderEdit.Text, "D:\\Shop\\");
    EXPECT_TRUE(folderMade);
    EXPECT_FALSE(pc.Exists("D:\\Shop")) << "the failed run took away the folder it had made";
    EXPECT_EQ(stepsRun, 1);
    // After each failed run the window shows the PC as it is, with nothing ticked: the dealer ticks again.
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = "D:\\";
    f().SetupButtonClick();
    EXPECT_EQ(stepsRun, 2);
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = "d:/Shop/./Back";
    f().SetupButtonClick();
    EXPECT_EQ(f().SetupFolderEdit.Text, "D:\\Shop\\Back\\") << "the folder in the form Windows resolves it to";
    EXPECT_EQ(stepsRun, 3);
}

TEST(InstallRunFolder, AnotherFolderOnAFreshPcIsTakenWithoutAQuestion) {
    SimPc pc;
    pc.Form().Start();
    pc.Form().Steps.clear();
    pc.Form().ProgramPosCheckBox.SetChecked(true);
    pc.Form().SetupFolderEdit.Text = "D:\\New";
    pc.Form().SetupButtonClick();
    EXPECT_EQ(pc.Form().SetupFolderEdit.Text, "D:\\New\\");
    // The fragment belongs to the question about an earlier installation. The whole journal is
    // searched, because the question could come before other entries.
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.find("설치되어 있었습니다"), std::string::npos) << line;
}

TEST(InstallRunFolder, AnEarlierFolderIsKeptUnlessTheOperatorAgrees) {
    for (const bool agree : {false, true}) {
        SimPc pc;
        // The program file must be on the disk before Start, which finds the earlier folder from
        // it. That is why this test builds its own PC instead of using the fixture, whose SetUp
        // has already called Start.
        pc.WriteFile("D:\\Talvona\\ZentraVelmora\\Velmora.exe");
        pc.Script(agree ? "answer yes" : "answer no");
        pc.Form().Start();
        pc.Form().Steps.clear();
        pc.Form().ProgramPosCheckBox.SetChecked(true);
        ASSERT_EQ(pc.Form().ProgramInstalledFolder, "D:\\Talvona\\ZentraVelmora\\");
        pc.Form().SetupFolderEdit.Text = "D:\\New";
        pc.Form().SetupButtonClick();
        // Refusing puts the earlier folder back into the edit field; agreeing keeps the new one
        // and adds the backslash.
        EXPECT_EQ(pc.Form().SetupFolderEdit.Text, agree ? "D:\\New\\" : "D:\\Talvona\\ZentraVelmora\\");
        EXPECT_EQ(pc.Form().Busy, false);
    }
}

TEST_F(InstallRunTest, OnlyTheEngineSkipsTheFolderAndTheBackup) {
    f().SQLEngineCheckBox.SetChecked(true);
    // An empty folder is refused when the program is selected, but with the engine alone the run
    // goes ahead.
    f().SetupFolderEdit.Text = "";
    AddStep(true);
    pc.Script("answer no");
    f().SetupButtonClick();
    EXPECT_EQ(stepsRun, 1);
    EXPECT_TRUE(busyDuringRun);
    EXPECT_NE(Boxes().back().find("젠트라 벨모라 설치가 완료 되었습니다."), std::string::npos);
    EXPECT_TRUE(f().Closed);
}

TEST(InstallRunWarnings, ThePowerShellRestartIsAnnouncedForTheOlderEngine) {
    for (const int powerShell : {0, 1}) {
        SimPc pc;
        pc.Fact("Windows", "Version", "6.1").Fact("Windows", "ServicePack", "1");
        pc.Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", "6.1.7601.0");
        pc.Form().Start();
        pc.Form().Steps.clear();
        // Set after Start, so that nothing Start finds out about the PC can replace the value
        // under test.
        pc.Form().PowerShellVersion = {powerShell, 0};
        pc.Form().SQLEngineCheckBox.SetChecked(true);
        pc.Form().SQLEngineComboBox.Pick(2);
        // The pick is by position, so this guards against a changed list making the test pass or
        // fail for another engine.
        ASSERT_EQ(pc.Form().SQLEngineComboBox.Text(), "Microsoft SQL Server 2008 R2 (SP2) Express");
        pc.Form().SetupButtonClick();
        bool warned = false;
        for (const std::string& line : pc.Journal()) {
            warned |= line.find("'Microsoft Windows PowerShell'을 설치하는 도중 시스템이 재부팅됩니다.") != std::string::npos;
        }
        EXPECT_EQ(warned, powerShell == 0) << "PowerShell " << powerShell;
    }
}

TEST_F(InstallRunTest, AFolderThatCannotBeCreatedStopsBeforeTheRun) {
    f().ProgramPosCheckBox.SetChecked(true);
    f().ProgramInstalledFolder.clear();
    AddStep(true);
    f().SetupFolderEdit.Text = "Q:\\Shop";
    f().SetupButtonClick();
    EXPECT_EQ(stepsRun, 0);
    ASSERT_FALSE(Boxes().empty());
    // The box has two lines, its own sentence and the system's "path not found" text. The journal
    // writes the break between them as a backslash and an r.
    EXPECT_NE(Boxes().back().find("설치 폴더를 만들 수 없습니다.\\r지정된 경로를 찾을 수 없습니다."), std::string::npos) << Boxes().back();
    EXPECT_FALSE(f().Busy);
}

TEST_F(InstallRunTest, AFailedStepRestoresTheWindowAndStopsTheRun) {
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = "D:\\Talvona\\ZentraVelmora\\";
    AddStep(false);
    // This second step would raise the count to 2 if the run went on after the failure.
    AddStep(true);
    f().SetupButtonClick();
    EXPECT_EQ(stepsRun, 1);
    EXPECT_TRUE(busyDuringRun);
    EXPECT_FALSE(f().Busy);
    EXPECT_TRUE(f().SystemMenu);
    EXPECT_TRUE(f().MainPanel.Enabled);
    EXPECT_TRUE(f().CloseButton.Enabled);
    // The button stays disabled after a failure although the panel is usable again; the change of
    // an option below enables it.
    EXPECT_FALSE(f().SetupButton.Enabled);
    EXPECT_FALSE(f().SetupFolderEdit.Enabled);
    EXPECT_FALSE(f().ProgressPanel.Visible);
    EXPECT_FALSE(f().Closed);
    EXPECT_TRUE(Boxes().empty()) << "the driver adds no message of its own";
    f().ProgramBackCheckBox.SetChecked(true);
    EXPECT_TRUE(f().SetupButton.Enabled) << "the next change of an option recomputes the button";
}

// A log the install folder takes no more lines of goes on in the fallback log, which the last box names.
TEST_F(InstallRunTest, ALogThatCannotBeWrittenGoesOnInTheFallbackFolder) {
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = "D:\\Talvona\\ZentraVelmora\\";
    const std::string own = LogFileName(f().SetupFolderEdit.Text + "Log", pc.Os().Now());
    pc.WriteFile(own, "earlier lines\r\n");
    pc.Os().SetReadOnly(own, true);
    f().Steps.push_back({"Logging", {}, [this] {
                             f().WriteLog("Logging", "a step's line", false);
                             return true;
                         }});
    f().SetupButtonClick();
    EXPECT_EQ(pc.ReadFile(own), "earlier lines\r\n") << "nothing half-written in the log that takes no more";
    const std::string fallback = f().CurrentLogFile();
    ASSERT_NE(fallback, own);
    EXPECT_EQ(fallback.rfind(f().FallbackLogFolder(), 0), 0u) << fallback;
    // The start-up's lines waited there; the run's own follow the line that says where they come from.
    const std::string log = pc.Os().FromAnsi(pc.ReadFile(fallback));
    const size_t moved = log.find(own + "에 더 쓸 수 없어 여기에 이어 씁니다");
    EXPECT_NE(moved, std::string::npos) << log;
    EXPECT_LT(moved, log.find("a step's line")) << log;
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find("설치가 완료 되었습니다."), std::string::npos) << Boxes().back();
    std::string journaled;
    for (char c : fallback) journaled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(Boxes().back().find("로그를 " + journaled + "에 이어 썼습니다."), std::string::npos) << Boxes().back();
}

TEST_F(InstallRunTest, AnUnexpectedErrorIsShownInTheToolkitsBox) {
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = "D:\\Talvona\\ZentraVelmora\\";
    f().Steps.push_back({"Throw", {}, []() -> bool { throw SetupError("디스크 오류"); }});
    f().SetupButtonClick();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), "box kind=error title=\"Talvona Setup\" text=\"디스크 오류\\r\\n설치 전 상태로 되돌렸습니다.\" answer=ok")
        << "shown after the rollback, with the line that says so";
    EXPECT_TRUE(f().CloseButton.Enabled);
    EXPECT_FALSE(f().Busy);
}

TEST_F(InstallRunTest, TheStoreConfigurationSurvivesAFailedRunAndTheNextRun) {
    const std::string folder = "D:\\Talvona\\ZentraVelmora\\";
    pc.WriteFile(folder + "Config.ini", "[Store]\r\nName=Seoul\r\n");
    pc.WriteFile(folder + "_config_.bak", "stale");
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = folder;
    bool backupDuringRun = false;
    f().Steps.push_back({"Probe", {}, [&] {
                             backupDuringRun = pc.ReadFile(folder + "_config_.bak") == "[Store]\r\nName=Seoul\r\n" &&
                                               !pc.Exists(folder + "Config.ini");
                             pc.WriteFile(folder + "Config.ini", "half written by the run");
                             return false;
                         }});
    f().SetupButtonClick();
    EXPECT_TRUE(backupDuringRun) << "the old backup gave way to the current configuration";
    EXPECT_EQ(pc.ReadFile(folder + "Config.ini"), "[Store]\r\nName=Seoul\r\n");
    EXPECT_EQ(pc.ReadFile(folder + "_config_.bak"), "stale") << "the earlier backup is given back too, byte for byte";

    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupButtonClick();
    EXPECT_EQ(pc.ReadFile(folder + "Config.ini"), "[Store]\r\nName=Seoul\r\n");
}

TEST_F(InstallRunTest, ABackupLeftByAnInterruptedRunIsKept) {
    const std::string folder = "D:\\Talvona\\ZentraVelmora\\";
    // There is no Config.ini here, only the backup. A run that cleared old backups without looking
    // would destroy the only configuration; instead it ends up as Config.ini.
    pc.WriteFile(folder + "_config_.bak", "the only copy");
    f().ProgramPosCheckBox.SetChecked(true);
    f().SetupFolderEdit.Text = folder;
    AddStep(false);
    f().SetupButtonClick();
    EXPECT_EQ(pc.ReadFile(folder + "Config.ini"), "the only copy");
}

TEST(CloseRunningPrograms, AsksTheSuitesWindowsToEnd) {
    SimPc pc;
    pc.Fact("OpenWindows", "TMain_F|PosMainForm", "closes").Fact("OpenWindows", "TfrmMain|탈보나", "stays");
    pc.Form().CloseRunningPrograms();
    int messages = 0;
    // With position 0, rfind matches only at the start of the line, and each match adds 1.
    for (const std::string& line : pc.Journal()) messages += line.rfind("message ", 0) == 0;
    EXPECT_EQ(messages, 4) << "the POS window once, the one that stays in all three passes";
    // Four messages at 500 ms each give 2000 ms. With no window open, the second PC below does not
    // wait at all.
    EXPECT_EQ(pc.Os().SleptMs(), 2000);

    SimPc none;
    none.Form().CloseRunningPrograms();
    EXPECT_EQ(none.Os().SleptMs(), 0);
}

TEST(CloseRunningPrograms, AHungProgramCannotHoldTheSetup) {
    SimPc pc;
    pc.Fact("OpenWindows", "TMerivoTRMainForm|TalvonaMerivo™ ASP 자료 전송", "hangs");
    pc.Form().CloseRunningPrograms();
    EXPECT_EQ(pc.Journal().size(), 3u);
    // The bound is 16500 ms: three passes, each with at most 5000 ms for the hung window to answer
    // and a pause of 500 ms.
    EXPECT_LE(pc.Os().SleptMs(), 3 * (5000 + 500));
}

}  // namespace
}  // namespace talvona
