/*
 * Checks the form as the operator first sees it, after Start has run the creation and show steps
 * on a simulated PC. Covered are the engine list for each Windows version, the refusal on a PC
 * marked for one operator, captions and placeholders, the package folder argument and the dealer's
 * presets from an ini file. Registry, files and facts have to be set before Form() is first used.
 * EngineListItems is the exception: it is called directly with version numbers and needs no PC.
 */
#include <gtest/gtest.h>

#include "app/form_show.h"
#include "platform/sim/codepage.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The order-only entry comes first in every list. The 2014 engine appears from Vista SP2 and 7 SP1
// on, the 2008 R2 engine on everything before 10. So 6.1 without a service pack gets 2008 R2
// alone, 6.1 SP1 gets both and 10.0 only 2014.
TEST(EngineList, DependsOnTheWindowsVersion) {
    const std::string k2014 = "Microsoft SQL Server 2014 (SP3) Express";
    const std::string k2008 = "Microsoft SQL Server 2008 R2 (SP2) Express";
    const std::string kOrder = "주문 전용 POS (DB 설치 불필요)";
    const struct {
        const char* name;
        int major, minor, sp;
        std::vector<std::string> items;
    } cases[] = {
        {"XP SP3", 5, 1, 3, {kOrder, k2008}},          {"Vista", 6, 0, 0, {kOrder, k2008}},
        {"Vista SP2", 6, 0, 2, {kOrder, k2014, k2008}}, {"7", 6, 1, 0, {kOrder, k2008}},
        {"7 SP1", 6, 1, 1, {kOrder, k2014, k2008}},     {"8.1", 6, 3, 0, {kOrder, k2014, k2008}},
        {"10", 10, 0, 0, {kOrder, k2014}},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineListItems(c.major, c.minor, c.sp), c.items) << c.name;
}

// A missing value and ffffffff both mean no mark. Any other number in the table stops the start: 0
// and 8 are shown by name, while 0x0d, which is 13, has no name and is shown as "VAN 13".
TEST(FormShow, RefusesAPcMarkedForOneOperator) {
    const struct {
        const char* value;  // registry data of "ORV", or "" for none
        const char* named;  // the operator the refusal names, or "" when the start goes on
    } cases[] = {
        {"dword:ffffffff", ""}, {"", ""}, {"dword:00000000", "DAOU (다우데이타)"}, {"dword:00000008", "KOVAN (코밴)"},
        {"dword:0000000d", "VAN 13"},
    };
    for (const auto& c : cases) {
        SimPc pc;
        // On 64-bit Windows, WOW6432Node is where a 32-bit program's HKLM\SOFTWARE keys are
        // stored, so the value is planted where the setup will find it.
        if (*c.value) pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Audio]\r\n\"ORV\"=" + std::string(c.value));
        pc.Form().Start();
        if (*c.named) {
            EXPECT_TRUE(pc.Form().Terminated) << c.value;
            ASSERT_EQ(pc.Journal().size(), 1u) << c.value;
            EXPECT_NE(pc.Journal()[0].find(std::string(c.named) + " 전용 프로그램이 설치된 POS입니다."), std::string::npos);
            // Start has to close the form by itself after a refusal, with no operator there to do
            // it.
            EXPECT_TRUE(pc.Form().Closed);
        } else {
            EXPECT_FALSE(pc.Form().Terminated) << c.value;
            EXPECT_EQ(pc.Form().Caption, "Talvona ZentraVelmora Setup");
        }
    }
}

TEST(FormShow, SetsCaptionsListsAndPlaceholders) {
    SimPc pc;
    pc.Form().Start();
    TSetupMainForm& f = pc.Form();
    EXPECT_EQ(f.ProgressPanel.Top, 179);
    EXPECT_EQ(f.TitleSubLabel.Caption, "Talvona ZentraVelmora Setup");
    EXPECT_EQ(f.ProgramBackLabel.Caption, "젠트라 벨모라 관리 프로그램");
    EXPECT_EQ(f.ProgramPosLabel.Caption, "젠트라 벨모라 POS 프로그램");
    EXPECT_EQ(f.SQLDBFileLabel.Caption, "젠트라 벨모라 데이터베이스 파일");
    EXPECT_EQ(f.VanModuleComboBox.Items.size(), 13u);
    // No VAN module is preselected, so the operator has to pick one, whereas the engine list
    // starts on its first entry.
    EXPECT_EQ(f.VanModuleComboBox.ItemIndex, -1);
    EXPECT_EQ(f.SQLEngineComboBox.ItemIndex, 0);
    EXPECT_EQ(f.ProxyNameEdit.Text, "이름");
    // Silver marks the text as a placeholder; a real value is shown in black.
    EXPECT_EQ(f.ProxyNameEdit.Font.color, clSilver);
    EXPECT_EQ(f.ProxyPhoneEdit.Text, "전화");
    EXPECT_TRUE(f.SetupButton.Enabled) << "no rule has run yet: the button keeps its initial state";
    EXPECT_EQ(f.SevenZipSetupFile, "");
}

TEST(FormShow, ThePackageFolderArgumentNamesTheSetupPackage) {
    SimPc pc;
    pc.MakeDir("D:\\Package");
    pc.Args({"D:\\Package"});
    pc.Form().Start();
    EXPECT_EQ(pc.Form().SevenZipSetupFile, "D:\\Package\\ZentraVelmoraSetup.exe");
    // The second PC is given a folder that does not exist. The name must stay empty instead of
    // pointing to a package that is not there.
    SimPc missing;
    missing.Args({"D:\\Nowhere"});
    missing.Form().Start();
    EXPECT_EQ(missing.Form().SevenZipSetupFile, "");
}

TEST(FormShow, WarnsWhenRunFromAProtectedFolder) {
    SimPc pc;
    // Windows reports 6.2 to programs that do not declare support for newer versions, so the
    // reported version differs from the real one. This leads to a warning only, and the start goes
    // on.
    pc.Fact("Windows", "ReportedVersion", "6.2");
    pc.Form().Start();
    ASSERT_EQ(pc.Journal().size(), 1u);
    EXPECT_NE(pc.Journal()[0].find("Windows 10 보안폴더"), std::string::npos);
    EXPECT_FALSE(pc.Form().Terminated);
}

// The two fields fall back separately: a missing or empty value keeps that field's placeholder and
// leaves the other alone. Blanks around the value are dropped, and a file with a UTF-16 byte order
// mark is read as well as one in code page 949.
TEST(DealerPresets, AreReadFromTheCurrentDirectory) {
    const struct {
        const char* name;
        std::string bytes;
        const char* dealer;
        const char* phone;
    } cases[] = {
        {"both", testing::Cp949("[설치대리점]\r\n이름=한빛POS\r\n전화=02-123-4567\r\n"), "한빛POS", "02-123-4567"},
        {"only the name", testing::Cp949("[설치대리점]\r\n이름 = 한빛POS \r\n"), "한빛POS", "전화"},
        {"empty name", testing::Cp949("[설치대리점]\r\n이름=\r\n전화=010\r\n"), "이름", "010"},
        {"UTF-16", "\xFF\xFE" + sim::ConvertFromUtf8("[설치대리점]\r\n이름=유니\r\n", "UTF-16LE"), "유니", "전화"},
        {"other sections only", testing::Cp949("[POS]\r\nVelmoraPOS.exe=APP\r\n"), "이름", "전화"},
    };
    for (const auto& c : cases) {
        SimPc pc;
        // C:\Setup serves as both the program's folder and the current directory here; the next
        // test separates the two.
        pc.WriteFile("C:\\Setup\\TalvonaSetup.ini", c.bytes);
        pc.Form().Start();
        EXPECT_EQ(pc.Form().ProxyNameEdit.Text, c.dealer) << c.name;
        EXPECT_EQ(pc.Form().ProxyPhoneEdit.Text, c.phone) << c.name;
        // The colour follows the content, so a name that was read turns black while the fallback
        // stays silver.
        EXPECT_EQ(pc.Form().ProxyNameEdit.Font.color, std::string(c.dealer) == "이름" ? clSilver : clBlack) << c.name;
    }
}

TEST(DealerPresets, FollowTheCurrentDirectoryNotTheProgramFolder) {
    SimPc pc;
    // Moves the current directory away while the ini stays beside the program. The name in it must
    // then be ignored, which leaves the placeholder.
    pc.Fact("Program", "CurrentDirectory", "C:\\Windows\\System32");
    pc.WriteFile("C:\\Setup\\TalvonaSetup.ini", testing::Cp949("[설치대리점]\r\n이름=무시\r\n"));
    pc.Form().Start();
    EXPECT_EQ(pc.Form().ProxyNameEdit.Text, "이름");
}

}  // namespace
}  // namespace talvona
