// SetFirewall against the simulated PC's netsh, whose rule list shows what a run added or removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/sim/journal.h"
#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The space in the name makes each test pass through the quoting of program paths.
const std::string kFolder = "D:\\My POS\\";

class FirewallTest : public ::testing::Test {
protected:
    // Fills by hand the fields SetFirewall works from, as no start runs here. All four programs
    // are written because a missing one gets no rule.
    void SetUp() override {
        f().WindowsFolder = "C:\\Windows\\";
        f().SystemFolder = "C:\\Windows\\SysWOW64\\";
        f().WindowsMajorVersion = 10;
        f().SetupFolderEdit.Text = kFolder;
        for (const char* file : {"Velmora.exe", "VelmoraPOS.exe", "Demon.exe", "WOSDemon.exe"}) pc.WriteFile(kFolder + file);
    }
    TSetupMainForm& f() { return pc.Form(); }
    void Choose(bool back, bool pos, bool engine) {
        f().ProgramBackCheckBox.SetChecked(back);
        f().ProgramPosCheckBox.SetChecked(pos);
        f().SQLEngineCheckBox.SetChecked(engine);
    }
    std::vector<std::string> Rules() {
        // A run that added no rule may leave no such file; the stream then yields empty text.
        std::ifstream in(pc.Folder() + "/firewall.rules", std::ios::binary);
        return SplitLines(std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    // Counts attempts, not results: a netsh run is listed here even if the rule list did not
    // change.
    std::vector<std::string> NetshRuns() {
        std::vector<std::string> runs;
        for (const std::string& line : pc.Journal()) {
            if (line.rfind("program ", 0) == 0 && line.find("netsh.exe") != std::string::npos) runs.push_back(line);
        }
        return runs;
    }
    SimPc pc;
};

TEST_F(FirewallTest, RepeatedRunsLeaveEachRuleOnce) {
    Choose(true, true, true);
    f().SetFirewall("", true);
    f().SetFirewall("", true);
    const std::vector<std::string> rules = Rules();
    EXPECT_EQ(rules.size(), 10u);  // the port and four programs, each in and out
    // A set drops repeats, so equal sizes prove that the second run doubled nothing.
    EXPECT_EQ(std::set<std::string>(rules.begin(), rules.end()).size(), rules.size());
    EXPECT_EQ(rules[0], R"(rule name="Maria DB" dir=in action=allow protocol=TCP localport=3306)");
    for (const std::string& run : NetshRuns()) {
        // The full path is expected even though SystemFolder is SysWOW64. The space at the end
        // makes sure the path stops there and is not the start of a longer one.
        EXPECT_EQ(run.rfind("program file=" + sim::JournalValue(R"(C:\Windows\System32\netsh.exe)") + " ", 0), 0u) << run;
    }
}

// Four rules are two programs, each in and out; the port gets none because the engine box is not
// ticked.
TEST_F(FirewallTest, OnlyTheChosenProgramsThatArePresentGetRules) {
    pc.Os().DeleteFile(kFolder + "Demon.exe");
    Choose(false, true, false);
    f().SetFirewall("", true);
    EXPECT_EQ(Rules().size(), 4u);
    // The backslash in the search text keeps WOSDemon.exe from matching.
    for (const std::string& rule : Rules()) EXPECT_EQ(rule.find("\\Demon.exe\""), std::string::npos) << rule;
}

// Removal goes by the folder it is given. The boxes are cleared and Velmora.exe is deleted first,
// yet the rules of all four programs disappear, and only the two for the port remain.
TEST_F(FirewallTest, RemovalIgnoresTheUntickedBoxesAndKeepsThePort) {
    Choose(true, true, true);
    f().SetFirewall("", true);
    Choose(false, false, false);
    pc.Os().DeleteFile(kFolder + "Velmora.exe");
    f().SetFirewall(kFolder, false);
    EXPECT_EQ(Rules(), (std::vector<std::string>{
                           R"(rule name="Maria DB" dir=in action=allow protocol=TCP localport=3306)",
                           R"(rule name="Maria DB" dir=out action=allow protocol=TCP localport=3306)"}));
}

// The path runs from the service's ImagePath through its --defaults-file argument to my.ini. The
// file names two ports, and the one under [client], 3307, is the one used in the rule.
TEST_F(FirewallTest, TheEnginePortComesFromTheServicesDefaultsFile) {
    const RegKey service{RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\TalvoDB"};
    ASSERT_TRUE(pc.Os().CreateKey(service));
    pc.Os().WriteValue(service, "ImagePath",
                       RegValue::Expand(R"("C:\DB\bin\mysqld.exe" "--defaults-file=C:\DB\data\my.ini" "TalvoDB")"));
    pc.WriteFile("C:\\DB\\data\\my.ini", "[mysqld]\r\nport=3308\r\n[client]\r\nport=3307\r\n");
    Choose(false, false, true);
    f().SetFirewall("", true);
    ASSERT_EQ(Rules().size(), 2u);
    EXPECT_NE(Rules()[0].find("localport=3307"), std::string::npos) << Rules()[0];
}

// A quote inside the folder would end the quoted path on netsh's command line early, and the other
// two folders lack a drive. With all boxes ticked, not even the port rule is attempted, whether
// adding or removing.
TEST_F(FirewallTest, AFolderWithAQuoteOrWithoutItsRootStartsNoNetsh) {
    Choose(true, true, true);
    for (const char* folder : {"D:\\My\"POS\\", "My POS\\", "\\POS\\"}) {
        f().SetFirewall(folder, false);
        f().SetFirewall(folder, true);
    }
    EXPECT_TRUE(NetshRuns().empty());
}

struct XpCase {
    const char* name;
    const char* path;                // the system Path, empty: none
    std::vector<std::string> files;  // present in C:\Windows\System32
    bool box;
    bool copied;                     // framedyn.dll restored from dllcache
};

class XpFirewallTest : public ::testing::TestWithParam<XpCase> {};

// On Windows XP the library is searched along the Path and in the system folder, then restored
// from dllcache, and only when all of that fails does a box appear. The rule is expected in every
// row, so even the box does not stop the run.
TEST_P(XpFirewallTest, TheLibraryCheckAsksOnlyWhenNetshCannotFindIt) {
    const XpCase& c = GetParam();
    SimPc pc;
    pc.Fact("Windows", "Version", "5.1").Fact("Windows", "Architecture", "x86");
    if (*c.path) {
        // The value text given next has no section line of its own and relies on this one coming
        // first.
        pc.Registry("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]");
        std::string escaped;  // regedit's text doubles each backslash
        for (const char* p = c.path; *p; ++p) escaped += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        pc.Registry("\"Path\"=\"" + escaped + "\"");
    }
    for (const std::string& file : c.files) pc.WriteFile("C:\\Windows\\System32\\" + file, "dll");
    pc.WriteFile(kFolder + "Velmora.exe");
    TSetupMainForm& f = pc.Form();
    f.WindowsFolder = "C:\\Windows\\";
    f.SystemFolder = "C:\\Windows\\System32\\";
    f.WindowsMajorVersion = 5;
    f.SetupFolderEdit.Text = kFolder;
    f.ProgramBackCheckBox.SetChecked(true);
    f.SetFirewall("", true);
    int boxes = 0;
    for (const std::string& line : pc.Journal()) boxes += line.rfind("box ", 0) == 0;
    EXPECT_EQ(boxes, c.box ? 1 : 0);
    // The count compares whole entries, so copies below Wbem or dllcache do not count as being in
    // the system folder; there the file may appear only when it was restored.
    EXPECT_EQ(pc.Exists("C:\\Windows\\System32\\framedyn.dll"), c.copied || std::count(c.files.begin(), c.files.end(), "framedyn.dll"));
    std::ifstream in(pc.Folder() + "/firewall.rules", std::ios::binary);
    const std::string rules((std::istreambuf_iterator<char>(in)), {});
    // The whole file is compared, so exactly one rule may exist. It takes the older allowedprogram
    // form, which has no direction, instead of the in and out pair seen on Windows 10.
    EXPECT_EQ(rules, "allowedprogram program=\"D:\\My POS\\Velmora.exe\" name=\"젠트라 벨모라 관리\" mode=ENABLE\r\n");
}

// In the first row the library is found only through the Wbem entry, which requires %SystemRoot%
// to be expanded; it is used where it lies and not copied.
INSTANTIATE_TEST_SUITE_P(
    Xp, XpFirewallTest,
    ::testing::Values(
        XpCase{"WbemOnThePath", R"(%SystemRoot%\system32;%SystemRoot%\System32\Wbem)", {"Wbem\\framedyn.dll"}, false, false},
        XpCase{"LibraryInTheSystemFolder", R"(%SystemRoot%\system32)", {"framedyn.dll"}, false, false},
        XpCase{"RestoredFromTheCache", R"(%SystemRoot%\system32)", {"dllcache\\framedyn.dll"}, false, true},
        XpCase{"NowhereToBeFound", R"(%SystemRoot%\system32)", {}, true, false},
        XpCase{"NoPathAtAll", "", {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
