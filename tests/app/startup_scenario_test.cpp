// Whole start-ups on sample PCs, as a dealer sees them.
#include <gtest/gtest.h>

#include "host/sim/operator_driver.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The earlier installation is found from traces alone: a registry path, two programs and a list of
// card modules. They preset the folder and the operator but tick no box.
TEST(StartupScenario, Windows7WithAnEarlierKovanInstallationInDPos) {
    SimPc pc;
    // The WOW6432Node key and the SysWOW64 folder are where 64-bit Windows keeps the data of
    // 32-bit programs. The registry text is in .reg form, so its backslashes are doubled once
    // more: the stored path is D:\POS\.
    pc.Fact("Windows", "Version", "6.1.7601")
        .Fact("Windows", "ServicePack", "1")
        .Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", "6.1.7601.24545")
        .Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\r\n\"ZentraVelmoraPath\"=\"D:\\\\POS\\\\\"");
    pc.WriteFile("D:\\POS\\Velmora.exe");
    pc.WriteFile("D:\\POS\\VelmoraPOS.exe");
    // KOVAN lists a module while the KIS section is empty, and KOVAN is the operator selected
    // below.
    pc.WriteFile("C:\\Windows\\SysWOW64\\VelmoraVANList.ini", "[KOVAN]\r\nKOVAN_IC.dll\r\n[KIS]\r\n");
    TSetupMainForm& f = pc.Form();
    f.Start();
    ASSERT_FALSE(f.Terminated);
    EXPECT_EQ(f.SetupFolderEdit.Text, "D:\\POS\\");
    EXPECT_EQ(f.ProgramInstalledFolder, "D:\\POS\\");
    EXPECT_FALSE(f.ProgramBackCheckBox.Checked());
    EXPECT_FALSE(f.ProgramPosCheckBox.Checked());
    EXPECT_EQ(f.VanModuleComboBox.Text(), "KOVAN (코밴)");
    EXPECT_FALSE(f.VanModuleCheckBox.Checked());
    EXPECT_EQ(f.SQLEngineComboBox.Items,
              (std::vector<std::string>{"주문 전용 POS (DB 설치 불필요)", "Microsoft SQL Server 2014 (SP3) Express",
                                        "Microsoft SQL Server 2008 R2 (SP2) Express"}));
    EXPECT_EQ(f.SQLEngineComboBox.ItemIndex, 0);
    EXPECT_TRUE(pc.Journal().empty());
}

TEST(StartupScenario, TheOperatorScriptDrivesTheWindow) {
    SimPc pc;
    pc.Script("check ProgramPosCheckBox on")
        .Script("click VanModuleLabel")
        .Script("pick VanModuleComboBox \"SPC네트웍스\"")
        .Script("enter ProxyNameEdit")
        .Script("type ProxyNameEdit \"한빛 POS\"")
        .Script("leave ProxyNameEdit")
        .Script("click VanVCatCheckBox")
        .Script("close");
    pc.Form().Start();
    // Start has to come first: the script then acts on a window whose inspections are over.
    sim::RunOperator(pc.Form(), pc.Os());
    TSetupMainForm& f = pc.Form();
    EXPECT_TRUE(f.ProgramPosCheckBox.Checked());
    EXPECT_TRUE(f.VanModuleCheckBox.Checked());
    // The pick of SPC replaced the list that ticking the box had filled for the first operator.
    EXPECT_EQ(f.VanICComboBox.Items, (std::vector<std::string>{"IC단말기 연동", "IC리더 인증 프로그램"}));
    EXPECT_EQ(f.ProxyNameEdit.Text, "한빛 POS");
    EXPECT_EQ(f.ProxyNameEdit.Font.color, clBlack);
    EXPECT_FALSE(f.VanVCatCheckBox.Checked()) << "a hidden box cannot be clicked";
    EXPECT_TRUE(f.Closed);
    const std::vector<std::string> journal = pc.Journal();
    // Eight script lines give nine entries because the refused click, the seventh line, adds one
    // of its own. That entry follows the seven before it and so has index 7.
    ASSERT_EQ(journal.size(), 9u);
    EXPECT_EQ(journal[7], "operator ignored=\"the control is disabled or hidden\" line=7");
}

}  // namespace
}  // namespace talvona
