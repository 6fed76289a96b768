/*
 * Runs the setup form's ExecuteProgram against a simulated PC and checks its result, the log line,
 * the journal and the status label. The cases differ in how the program is named: a full path, a
 * bare name, an MSI package passed to msiexec, and an archive tool. Together they pin down that
 * the result says whether the program was started, not whether it succeeded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

class ExecuteProgramTest : public ::testing::Test {
protected:
    // The folder ends with a backslash because SetupLog appends "Log" directly, so Log() reads
    // under D:\Shop\Log.
    void SetUp() override { pc.Form().SetupFolderEdit.Text = "D:\\Shop\\"; }
    std::string Log() { return pc.SetupLog("D:\\Shop\\"); }
    SimPc pc;
};

TEST_F(ExecuteProgramTest, AMissingFullPathIsNotStarted) {
    EXPECT_FALSE(pc.Form().ExecuteProgram("InstallDotNetFx", "C:\\Work\\dotnetfx35.exe", "/q ", "Net", true, true));
    // 2 is the Windows code for a file that was not found.
    EXPECT_EQ(pc.Os().LastError(), 2u);
    EXPECT_NE(Log().find("Err "), std::string::npos);
    // The tag's text, InstallDotNetFx-ExecuteProgram, is 30 characters long, so ten blanks pad it
    // to 40.
    EXPECT_NE(Log().find("<InstallDotNetFx-ExecuteProgram" + std::string(10, ' ') + "> C:\\Work\\dotnetfx35.exe 파일 없음"),
              std::string::npos);
    EXPECT_TRUE(pc.Journal().empty());
    EXPECT_EQ(pc.Form().ProgressLabel.Caption, "");
}

TEST_F(ExecuteProgramTest, ABareSystemNameIsStartedWithoutTheCheck) {
    // No netsh file was put on the PC, yet the call succeeds: a name without a folder skips the
    // file check that stopped the full path above.
    EXPECT_TRUE(pc.Form().ExecuteProgram("InstallConfig", "netsh", "firewall show state ", "", false, true));
    ASSERT_EQ(pc.Journal().size(), 1u);
    EXPECT_EQ(pc.Journal()[0], "program file=netsh parameters=\"firewall show state \" shown=no exit=0");
    EXPECT_EQ(pc.Form().ProgressLabel.Caption, "") << "no display name, no status line";
}

TEST_F(ExecuteProgramTest, AFailingProgramStillCountsAsStarted) {
    // The fake program writes a registry value before it exits with 1603, so the test can tell
    // that it really ran although it failed.
    pc.WriteFile("C:\\Work\\setup.exe", "#!talvona-sim\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n\"Installed\"=dword:00000001\nexit 1603\n");
    EXPECT_TRUE(pc.Form().ExecuteProgram("InstallInstaller", "C:\\Work\\setup.exe", "/passive /norestart ",
                                         "Windows Installer 4.5", false, true));
    EXPECT_EQ(pc.Form().ProgressLabel.Caption, "Windows Installer 4.5 설치 중...");
    EXPECT_NE(Log().find("<InstallInstaller-ExecuteProgram"), std::string::npos);
    EXPECT_NE(pc.Journal()[0].find("exit=1603"), std::string::npos);
    EXPECT_TRUE(pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Vendor", RegView::Native64}, "Installed"));
}

TEST_F(ExecuteProgramTest, AnUnknownBareNameIsRefusedByTheShell) {
    EXPECT_FALSE(pc.Form().ExecuteProgram("Step", "nosuchprogram", "", "", false, false));
    EXPECT_NE(Log().find("nosuchprogram 실행 오류"), std::string::npos);
    EXPECT_EQ(pc.Os().LastError(), 2u);
}

TEST_F(ExecuteProgramTest, MsiexecRunsASimPackageWithItsProperties) {
    pc.WriteFile("C:\\Work\\db.msi",
                 "#!talvona-sim\nfile \"[INSTALLDIR]bin\\mysqld.exe\"\nservice [SERVICENAME] running\nexit 0\n");
    // The package joins [INSTALLDIR] and bin without a separator, so the value must keep its final
    // backslash, even right before the closing quote.
    EXPECT_TRUE(pc.Form().ExecuteProgram("InstallProgram", "msiexec.exe",
                                         "/i \"C:\\Work\\db.msi\" INSTALLDIR=\"D:\\DB\\\" SERVICENAME=TalvoDB /qn ", "", false,
                                         true));
    EXPECT_TRUE(pc.Exists("D:\\DB\\bin\\mysqld.exe"));
    // The service was installed as TalvoDB and is asked for as talvodb, so the lookup must ignore
    // case.
    EXPECT_EQ(pc.Os().ServiceState("talvodb"), "running");
}

TEST_F(ExecuteProgramTest, SevenZipUnpacksThroughTheHostProgram) {
    // An archive made by the host's 7z, unpacked by "7za.exe" on the PC into a folder with a blank.
    const std::string host = pc.Os().HostPath("C:\\Work");
    std::filesystem::create_directories(host + "/in");
    { std::ofstream(host + "/in/readme.txt") << "kiosk"; }
    // The text file's stream was a temporary and closed with its statement, so 7z packs the
    // complete file. The archive lands one level up, as C:\Work\Kiosk.7z.
    ASSERT_EQ(std::system(("cd '" + host + "/in' && 7z a -bd ../Kiosk.7z readme.txt >/dev/null").c_str()), 0);
    // An empty file is enough here: it only has to exist under the full path.
    pc.WriteFile("C:\\Work\\7za.exe", "");
    EXPECT_TRUE(pc.Form().ExecuteProgram("InstallProgram", "C:\\Work\\7za.exe", "x -y \"C:\\Work\\Kiosk.7z\" -o\"D:\\My POS\" ",
                                         "", false, true));
    EXPECT_EQ(pc.ReadFile("D:\\My POS\\readme.txt"), "kiosk");
}

}  // namespace
}  // namespace talvona
