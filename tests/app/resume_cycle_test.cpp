#include <gtest/gtest.h>

#include "product/product.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

const RegKey kProduct{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"};
// Windows runs the values of this key once at the next logon, which is what carries the
// installation over the restart.
const RegKey kRunOnce{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"};

// Takes the platform rather than the PC because the later sessions have platforms of their own.
// The blank after the kind keeps a longer word with the same beginning from matching.
std::vector<std::string> Lines(sim::SimPlatform& os, const std::string& kind) {
    std::vector<std::string> lines;
    for (const std::string& line : os.GetJournal().Lines()) {
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Windows XP SP3 with Windows Installer 4.5 and .NET 3.5 but without PowerShell.
void SeedXpWithoutPowerShell(SimPc& pc) {
    pc.Fact("Windows", "Version", "5.1").Fact("Windows", "ServicePack", "3").Fact("Windows", "Architecture", "x86");
    pc.Fact("FileVersions", "C:\\Windows\\System32\\kernel32.dll", "5.1.2600.0");
    pc.Fact("FileVersions", "C:\\Windows\\System32\\msi.dll", "4.5.6001.22159");
    // The version fact alone does not put the file on the disk, so it is written as well.
    pc.WriteFile("C:\\Windows\\System32\\msi.dll");
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5]");
    pc.WriteFile("C:\\Windows\\Microsoft.NET\\Framework\\v3.5\\Microsoft.Build.Tasks.v3.5.dll");
}

// Windows XP SP3 without PowerShell, whose saved option set chooses the local engine with the 2008 R2
// edition: the run installs PowerShell, restarts, and the next logon finishes it.
TEST(ResumeCycle, RestartsOnceAndFinishesAfterTheNextLogon) {
    SimPc pc;
    UpdateServer server("");
    SeedXpWithoutPowerShell(pc);
    // The value is compared and logged literally further down, so its double blanks have to
    // survive being stored and read back.
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvona\\Velmora]\r\n\"SetupOption\"=\"000  0110  00\"");
    pc.WriteFile("C:\\Setup\\TalvonaSetup.settings",
                 "[Settings]\r\nUpdateBaseUrl=" + server.BaseUrl() + "\r\nDbRootPassword=pw4resume\r\n");
    // The package is a script for the simulator. Running it writes the PowerShell version value,
    // which the seeded PC lacks and which the resumed form later reads as 1.0.
    server.PutCommon("WindowsXP-KB926140-v5-x86-KOR.exe",
                     "#!talvona-sim\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PowerShell\\1\\PowerShellEngine]\n"
                     "\"PowerShellVersion\"=\"1.0\"\n");
    server.PutCommon("mariadb-10.1.13-win32.msi", "#!talvona-sim\nservice [SERVICENAME] running\n");

    pc.Form().Start();
    pc.Form().FormDestroy();
    EXPECT_TRUE(pc.Form().Closed);
    EXPECT_EQ(Lines(pc.Os(), "restart").size(), 1u);
    EXPECT_EQ(pc.Os().ReadValue(kRunOnce, "Talvona Setup")->text, "\"C:\\Windows\\TalvonaResume\\TalvonaSetup.exe\"");
    // The choices must still be stored here, since the resumed run has no other source for them.
    // They are gone once that run has finished.
    EXPECT_EQ(pc.Os().ReadValue(kProduct, "SetupOption")->text, "000  0110  00");
    // Without the save the next platform, opened on the same folder, would not see what this
    // session did.
    ASSERT_TRUE(pc.Os().Save());

    sim::SimPlatform next(pc.Folder());
    // PlayLogon takes the command out of the registry and returns it, so the entry is already gone
    // before the resumed form starts.
    const std::optional<std::string> command = next.PlayLogon();
    ASSERT_EQ(command, "\"C:\\Windows\\TalvonaResume\\TalvonaSetup.exe\"");
    EXPECT_FALSE(next.ReadValue(kRunOnce, "Talvona Setup")) << "Windows deletes the entry before running it";
    next.StartAs(*command);
    std::string installFolder;
    {
        TSetupMainForm resumed(next);
        resumed.Start();
        // Copied out because the form ends with this block, while the log is looked up by this
        // folder afterwards.
        installFolder = resumed.SetupFolderEdit.Text;
        EXPECT_TRUE(resumed.Closed);
        EXPECT_EQ(resumed.PowerShellVersion, (TVersion{1, 0}));
    }
    EXPECT_TRUE(Lines(next, "restart").empty()) << "no second restart";
    ASSERT_FALSE(Lines(next, "box").empty());
    EXPECT_NE(Lines(next, "box").back().find("젠트라 벨모라 설치가 완료 되었습니다."), std::string::npos) << Lines(next, "box").back();
    EXPECT_EQ(next.ServiceState("TalvoDB"), "running");
    EXPECT_FALSE(next.ReadValue(kProduct, "SetupOption"));
    EXPECT_FALSE(next.DirectoryExists("C:\\Windows\\TalvonaResume")) << "the copy goes after the resumed run";
    size_t powerShellDownloads = 0;
    // Each request adds 0 or 1: the line must start with GET and name the package, so other kinds
    // of request for the same file are not counted.
    for (const std::string& line : server.Requests()) powerShellDownloads += line.rfind("GET ", 0) == 0 && line.find("KB926140") != std::string::npos;
    // One download over both sessions shows that the resumed run found PowerShell installed and
    // did not fetch it again.
    EXPECT_EQ(powerShellDownloads, 1u);
    ASSERT_TRUE(next.Save());
    // The log of the install folder tells the technician what happened on both sides of the restart.
    const std::string log = pc.SetupLog(installFolder);
    EXPECT_NE(log.find("RunOnce에 등록했습니다: \"C:\\Windows\\TalvonaResume\\TalvonaSetup.exe\""), std::string::npos) << log;
    const std::string restored = "저장된 설치 선택을 복원했습니다: SetupOption=\"000  0110  00\"";
    // The second search starts one character after the first hit, so it can succeed only on
    // another occurrence.
    const size_t first = log.find(restored);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(restored, first + 1), std::string::npos) << "restored by the first start and again after the restart\n" << log;

    // A further logon after the finished installation: no command is registered any more, and a
    // start by hand finds no saved choices to carry on with.
    sim::SimPlatform third(pc.Folder());
    EXPECT_FALSE(third.PlayLogon());
    EXPECT_FALSE(third.LoggedOn());
    TSetupMainForm again(third);
    again.Start();
    EXPECT_FALSE(again.Terminated);
    EXPECT_FALSE(again.Closed) << "a second start shows the normal window";
    EXPECT_TRUE(Lines(third, "box").empty()) << "and asks nothing";
}

// The same PC rolled out unattended: the first run ends with 3010 and registers itself with the answer
// file, and the next logon's run carries on without a window and ends with 0.
TEST(ResumeCycle, AnUnattendedRunStaysUnattendedAcrossTheRestart) {
    SimPc pc;
    UpdateServer server("");
    SeedXpWithoutPowerShell(pc);
    pc.WriteFile("C:\\Setup\\TalvonaSetup.settings",
                 "[Settings]\r\nUpdateBaseUrl=" + server.BaseUrl() + "\r\nDbRootPassword=pw4resume\r\n");
    // The blank in the file name matters: it forces the path to be quoted in the registered
    // command.
    pc.WriteFile("D:\\rollout\\store 17.ini", "[Setup]\r\nEngine=yes\r\nFolder=D:\\Store\r\n");
    server.PutCommon("WindowsXP-KB926140-v5-x86-KOR.exe",
                     "#!talvona-sim\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PowerShell\\1\\PowerShellEngine]\n"
                     "\"PowerShellVersion\"=\"1.0\"\n");
    server.PutCommon("mariadb-10.1.13-win32.msi", "#!talvona-sim\nservice [SERVICENAME] running\n");
    pc.Args({"/silent", "/answers", "D:\\rollout\\store 17.ini"});
    // The answer file names no engine edition: the run takes the 2008 R2 edition, which needs PowerShell.
    TSetupMainForm& form = pc.Form();
    // Goes in front of the form's own steps so that the edition is set before they look at it. It
    // returns false if index 1 is another edition on this PC, which would end the run early. The
    // resumed form gets no such step.
    form.Steps.insert(form.Steps.begin(), {"ChooseEdition", {}, [&form] {
                                               form.SQLEngineComboBox.ItemIndex = 1;
                                               return form.SQLEngineComboBox.Text() == kSql2008R2Edition;
                                           }});

    pc.Form().Start();
    pc.Form().FormDestroy();
    // 3010 is the Windows Installer code for success with a restart still required.
    EXPECT_EQ(pc.Form().ExitCode(), 3010);
    EXPECT_EQ(Lines(pc.Os(), "restart").size(), 1u);
    EXPECT_TRUE(Lines(pc.Os(), "box").empty()) << Lines(pc.Os(), "box").front();
    ASSERT_TRUE(pc.Os().ReadValue(kRunOnce, "Talvona Setup"));
    // The program and the path with a blank are quoted, the two switches are not. Read back as a
    // command line, this gives the same three arguments as the first run had.
    EXPECT_EQ(pc.Os().ReadValue(kRunOnce, "Talvona Setup")->text,
              "\"C:\\Windows\\TalvonaResume\\TalvonaSetup.exe\" /silent /answers \"D:\\rollout\\store 17.ini\"");
    ASSERT_TRUE(pc.Os().Save());

    sim::SimPlatform next(pc.Folder());
    const std::optional<std::string> command = next.PlayLogon();
    ASSERT_TRUE(command);
    next.StartAs(*command);
    {
        TSetupMainForm resumed(next);
        resumed.Start();
        resumed.FormDestroy();
        // The resumed form was given nothing but the registered command, so silent mode can come
        // only from there.
        EXPECT_TRUE(resumed.Silent);
        EXPECT_EQ(resumed.ExitCode(), 0);
    }
    EXPECT_TRUE(Lines(next, "restart").empty()) << "no second restart";
    EXPECT_TRUE(Lines(next, "box").empty()) << Lines(next, "box").front();
    EXPECT_EQ(next.ServiceState("TalvoDB"), "running");
    EXPECT_FALSE(next.ReadValue(kProduct, "SetupOption"));
    EXPECT_FALSE(next.ReadValue(kRunOnce, "Talvona Setup"));
}

}  // namespace
}  // namespace talvona
