#include "install/prerequisites.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

constexpr const char* kFolder = "D:\\POS\\";
constexpr const char* kPowerShell10 =
    "#!talvona-sim\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PowerShell\\1\\PowerShellEngine]\n\"PowerShellVersion\"=\"1.0\"\n";
constexpr const char* kDotNet35 =
    "#!talvona-sim\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5]\n"
    "file \"C:\\Windows\\Microsoft.NET\\Framework\\v3.5\\Microsoft.Build.Tasks.v3.5.dll\"\n";
constexpr const char* kLeavesNothing = "#!talvona-sim\n";

TEST(PrerequisitePackages, FollowTheWindowsVersionBitnessAndEdition) {
    const struct {
        const char* name;
        int major, minor;
        bool is64, embedded;
        const char* installer;
        const char* powerShell;
    } cases[] = {
        {"XP", 5, 1, false, false, "WindowsXP-KB942288-v3-x86.exe", "WindowsXP-KB926140-v5-x86-KOR.exe"},
        {"XP embedded", 5, 1, false, true, "WindowsXP-KB942288-v3-x86.exe", "WindowsXP-KB926139-v2-x86-ENU.exe"},
        {"XP x64", 5, 2, true, false, "WindowsServer2003-KB942288-v4-x64.exe",
         "WindowsServer2003.WindowsXP-KB926139-v2-x64-ENU.exe"},
        {"Server 2003", 5, 2, false, false, "WindowsServer2003-KB942288-v4-x86.exe", "WindowsServer2003-KB926140-v5-x86-KOR.exe"},
        {"Vista", 6, 0, false, false, "Windows6.0-KB942288-v2-x86.msu", "Windows6.0-KB928439-x86.msu"},
        {"Vista x64", 6, 0, true, false, "Windows6.0-KB942288-v2-x64.msu", "Windows6.0-KB928439-x64.msu"},
        {"7 has both", 6, 1, true, true, "", ""},
        {"10 has both", 10, 0, true, false, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstallerPackage(c.major, c.minor, c.is64), c.installer) << c.name;
        EXPECT_EQ(PowerShellPackage(c.major, c.minor, c.is64, c.embedded), c.powerShell) << c.name;
    }
    EXPECT_TRUE(ImagingComponentNeeded(5, true));
    EXPECT_FALSE(ImagingComponentNeeded(6, true)) << "embedded Windows 7 has the component built in";
    EXPECT_FALSE(ImagingComponentNeeded(5, false));
}

// A started setup on a Windows of the test's choice with the 2008 R2 engine chosen, fetching from a
// test update server.
class PrerequisiteTest : public ::testing::Test {
protected:
    void Boot(const std::string& version, bool is64, bool embedded) {
        pc.Fact("Windows", "Version", version).Fact("Windows", "ServicePack", "3");
        pc.Fact("Windows", "Architecture", is64 ? "x64" : "x86");
        if (embedded) pc.Fact("Windows", "SuiteMask", "0x0040");
        pc.Fact("FileVersions", is64 ? "C:\\Windows\\SysWOW64\\kernel32.dll" : "C:\\Windows\\System32\\kernel32.dll", version);
        f().Start();
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().SetupFolderEdit.Text = kFolder;
        f().SQLEngineCheckBox.SetChecked(true);
        const std::vector<std::string>& items = f().SQLEngineComboBox.Items;
        f().SQLEngineComboBox.ItemIndex = static_cast<int>(items.size()) - 1;  // 2008 R2 where it is offered
    }
    TSetupMainForm& f() { return pc.Form(); }
    std::vector<std::string> Lines(const std::string& kind) {
        std::vector<std::string> lines;
        for (const std::string& line : pc.Journal()) {
            if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    // Whether a package was asked for (HEAD or GET).
    bool Requested(const std::string& package) {
        for (const std::string& line : server.Requests()) {
            if (line.find(package) != std::string::npos) return true;
        }
        return false;
    }
    SimPc pc;
    UpdateServer server{""};
};

TEST_F(PrerequisiteTest, PowerShellOneRestartsWindowsWithTheRunSavedForResuming) {
    Boot("5.1", false, false);
    server.PutCommon("WindowsXP-KB926140-v5-x86-KOR.exe", kPowerShell10);
    EXPECT_FALSE(f().InstallPowerShell());
    EXPECT_TRUE(f().Closed);
    ASSERT_FALSE(Lines("restart").empty());
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("지금 'Microsoft Windows'를 재시작 해야합니다."), std::string::npos);
    const RegKey runOnce{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"};
    EXPECT_EQ(pc.Os().ReadValue(runOnce, "Talvona Setup")->text, "\"C:\\Windows\\TalvonaResume\\TalvonaSetup.exe\"");
    EXPECT_EQ(pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, "SetupOption")->text, "000  0110  00");
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("<-HTTPDownload "), std::string::npos) << log;
    EXPECT_EQ(log.find("InstallPowerShell"), std::string::npos) << "the step logs under no name of its own";
}

TEST_F(PrerequisiteTest, AnUpdatePackageRunsThroughTheUpdateInstallerByItsFullPath) {
    Boot("6.0", true, false);
    server.PutCommon("Windows6.0-KB928439-x64.msu", kPowerShell10);
    EXPECT_FALSE(f().InstallPowerShell());
    const std::vector<std::string> programs = Lines("program");
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.back().find(R"(program file="C:\\Windows\\System32\\wusa.exe" parameters="\"C:\\Windows\\Temp\\)"
                                   R"(7ZipSfx.000\\Windows6.0-KB928439-x64.msu\" /quiet /norestart ")"),
              0u)
        << programs.back();
    EXPECT_FALSE(Lines("restart").empty());
}

TEST_F(PrerequisiteTest, PowerShellFailuresNameTheSystemErrorAndAreNotLogged) {
    const struct {
        const char* name;
        const char* package;  // nullptr: not on the server
    } cases[] = {{"missing on the server", nullptr}, {"installed but not found", kLeavesNothing}};
    Boot("5.1", false, false);
    for (const auto& c : cases) {
        if (c.package) server.PutCommon("WindowsXP-KB926140-v5-x86-KOR.exe", c.package);
        EXPECT_FALSE(f().InstallPowerShell()) << c.name;
        const std::string box = Lines("box").back();
        const std::string text = "Microsoft Windows PowerShell을(를) 설치하지 못했습니다.\\r";
        ASSERT_NE(box.find(text), std::string::npos) << c.name << ": " << box;
        EXPECT_NE(box[box.find(text) + text.size()], '"') << c.name << ": the system's text follows";
        EXPECT_TRUE(Lines("restart").empty()) << c.name;
    }
    EXPECT_EQ(pc.SetupLog(kFolder).find("PowerShell을(를)"), std::string::npos);
}

TEST_F(PrerequisiteTest, AProgramWindowsRefusesToStartIsNamedInTheBox) {
    Boot("5.1", false, false);
    server.PutCommon("WindowsXP-KB926140-v5-x86-KOR.exe", "#!talvona-not-a-program\n");
    EXPECT_FALSE(f().InstallPowerShell());
    const std::string box = Lines("box").back();
    EXPECT_NE(box.find("Microsoft Windows PowerShell을(를) 설치하지 못했습니다.\\r"), std::string::npos) << box;
    EXPECT_NE(box.find("\\\\WindowsXP-KB926140-v5-x86-KOR.exe은(는) 올바른 Win32 응용 프로그램이 아닙니다."), std::string::npos) << box;
    EXPECT_EQ(box.find('%'), std::string::npos) << box;
    EXPECT_NE(pc.SetupLog(kFolder).find("WindowsXP-KB926140-v5-x86-KOR.exe 실행 오류 (193)"), std::string::npos);
    EXPECT_TRUE(Lines("restart").empty());
}

TEST_F(PrerequisiteTest, PowerShellWaitsForTheEditionThatNeedsIt) {
    Boot("6.1", false, false);
    f().SQLEngineComboBox.ItemIndex = 1;  // the 2014 edition
    EXPECT_TRUE(f().InstallPowerShell());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PrerequisiteTest, InstallerComparesWithFourPointFifty) {
    const struct {
        const char* name;
        const char* msiBefore;  // the file version of msi.dll before, "" for no file
        const char* package;    // what KB942288 leaves, nullptr for not on the server
        const char* msiAfter;   // the file version the package's msi.dll has
        bool result;
        bool downloads;
    } cases[] = {
        {"4.5 present", "4.5.6001.22159", nullptr, "", true, false},
        {"4.1 is below 4.5", "4.1.0.0", nullptr, "", false, true},
        {"no installer, the package leaves 4.5", "", "#!talvona-sim\nfile C:\\Windows\\System32\\msi.dll\n",
         "4.5.6001.22159", true, true},
        {"the package leaves 3.1", "", "#!talvona-sim\nfile C:\\Windows\\System32\\msi.dll\n", "3.1.4000.2435", false, true},
    };
    for (const auto& c : cases) {
        SimPc pcx;
        UpdateServer serverx("");
        pcx.Fact("Windows", "Version", "5.1").Fact("Windows", "ServicePack", "3").Fact("Windows", "Architecture", "x86");
        pcx.Fact("FileVersions", "C:\\Windows\\System32\\kernel32.dll", "5.1.2600.0");
        const std::string version = *c.msiBefore ? c.msiBefore : c.msiAfter;
        if (!version.empty()) pcx.Fact("FileVersions", "C:\\Windows\\System32\\msi.dll", version);
        if (*c.msiBefore) pcx.WriteFile("C:\\Windows\\System32\\msi.dll");
        if (c.package) serverx.PutCommon("WindowsXP-KB942288-v3-x86.exe", c.package);
        TSetupMainForm& f = pcx.Form();
        f.Start();
        f.Config.UpdateBaseUrl = serverx.BaseUrl();
        f.SQLEngineCheckBox.SetChecked(true);
        f.SQLEngineComboBox.ItemIndex = 1;
        EXPECT_EQ(f.InstallInstaller(), c.result) << c.name;
        EXPECT_EQ(!serverx.Requests().empty(), c.downloads) << c.name;
        if (!c.result) {
            ASSERT_FALSE(pcx.Journal().empty());
            EXPECT_NE(pcx.Journal().back().find("Microsoft Windows Installer 4.5을(를) 설치하지 못했습니다.\\r"),
                      std::string::npos)
                << c.name;
        }
    }
}

TEST_F(PrerequisiteTest, InstallerOnWindows7IsTakenAsFourPointFiftyWithoutADownload) {
    Boot("6.1", false, false);
    f().InstallerVersion = {};
    EXPECT_TRUE(f().InstallInstaller());
    EXPECT_EQ(f().InstallerVersion, (TVersion{4, 50}));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PrerequisiteTest, ImagingComponentFailureOnEmbeddedXpGivesTheSystemItsLibraryBack) {
    Boot("5.1", false, true);
    pc.WriteFile("C:\\Windows\\System32\\wmphoto.dll", "#!talvona-com\n");
    EXPECT_FALSE(f().InstallDotNetFx(3));
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\System32\\wmphoto.dll"), "#!talvona-com\n");
    EXPECT_EQ(Lines("unregister").size(), 1u);
    EXPECT_EQ(Lines("register").size(), 1u);
    EXPECT_NE(Lines("box").back().find("Microsoft Windows Imaging Component을(를) 설치하지 못했습니다.\\r지정된 파일을"),
              std::string::npos)
        << Lines("box").back();
    EXPECT_FALSE(Requested("dotnetfx35.exe"));
}

TEST_F(PrerequisiteTest, EmbeddedWindows7KeepsItsImagingComponent) {
    Boot("6.1", false, true);
    pc.WriteFile("C:\\Windows\\System32\\wmphoto.dll", "#!talvona-com\n");
    EXPECT_FALSE(f().InstallDotNetFx(3));
    EXPECT_TRUE(pc.Exists("C:\\Windows\\System32\\wmphoto.dll"));
    EXPECT_TRUE(Lines("unregister").empty());
    EXPECT_FALSE(Requested("wic_x86_enu.exe"));
    // A framework package that cannot be fetched is reported without the system's text, with the
    // download's reason under the message.
    EXPECT_NE(Lines("box").back().find("text=\"Microsoft .NET Framework 3.5 SP1을(를) 설치하지 못했습니다.\\r\\n"
                                       "dotnetfx35.exe: 업데이트 서버에 이 파일이 없습니다.\""),
              std::string::npos)
        << Lines("box").back();
}

TEST_F(PrerequisiteTest, AFailedFollowUpUpdateLeavesTheFrameworkInstalled) {
    Boot("5.1", false, false);
    server.PutCommon("dotnetfx35.exe", kDotNet35);
    EXPECT_TRUE(f().InstallDotNetFx(3));
    EXPECT_TRUE(f().DotNet35Installed);
    EXPECT_TRUE(Requested("NDP35SP1-KB958484-x86.exe"));
    EXPECT_TRUE(Lines("box").empty());
    EXPECT_TRUE(f().SQLEngineCheckBox.Checked()) << "the refresh leaves the chosen engine alone";
    EXPECT_TRUE(f().InstallDotNetFx(3)) << "present now: nothing to do";
}

TEST_F(PrerequisiteTest, DotNet35InstalledButNotFoundNamesTheSystemError) {
    Boot("5.1", false, false);
    server.PutCommon("dotnetfx35.exe", kLeavesNothing);
    EXPECT_FALSE(f().InstallDotNetFx(3));
    const std::string box = Lines("box").back();
    EXPECT_NE(box.find("Microsoft .NET Framework 3.5 SP1을(를) 설치하지 못했습니다.\\r"), std::string::npos);
    EXPECT_EQ(box.find("설치하지 못했습니다.\\r\""), std::string::npos) << box;
}

TEST_F(PrerequisiteTest, DotNet452NeedsWindows7) {
    Boot("6.0", false, false);
    EXPECT_FALSE(f().InstallDotNetFx(4));
    EXPECT_NE(Lines("box").back().find("Microsoft .NET Framework 4.5.2은 'Microsoft Windows 7' 이상에서 실행됩니다."),
              std::string::npos);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PrerequisiteTest, DotNet452RunsNothingWhenTheSecondDownloadFails) {
    Boot("6.1", true, false);
    server.PutCommon("NDP452-KB2901907-x86-x64-AllOS-ENU.exe", kLeavesNothing);
    EXPECT_FALSE(f().InstallDotNetFx(4));
    EXPECT_TRUE(Lines("program").empty());
    EXPECT_NE(Lines("box").back().find("text=\"Microsoft .NET Framework 4.5.2을(를) 설치하지 못했습니다.\\r\\n"
                                       "NDP452-KB2901907-x86-x64-AllOS-KOR.exe: 업데이트 서버에 이 파일이 없습니다.\""),
              std::string::npos)
        << Lines("box").back();
}

}  // namespace
}  // namespace talvona
