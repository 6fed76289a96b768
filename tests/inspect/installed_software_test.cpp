/*
 * Drives GetInstalledPrograms on a simulated PC and checks what it records and logs. The
 * parameterised suite builds one PC per row from registry text, files and file versions, calls
 * FormCreate before the inventory and then compares the log lines tagged with that method's name.
 * The other tests look at the form instead: the controls of the engine row, the SQL Server version
 * and the database file flag, including a start whose version query fails. A new SimPc is made for
 * each case, so no fact carries over from one to the next.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// Both the install folder of the simulated PC and the place where its setup log is looked up. The
// two must agree, or SetupLog would read the log of a folder the form never used.
constexpr const char* kFolder = "D:\\POS\\";
// Left open on purpose: each constant below appends its own subkey and the closing bracket.
constexpr const char* kNdp = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";

struct InventoryCase {
    // Also becomes the gtest test name through the lambda at the end of the suite, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    std::string registry;                                      // regedit text, 64-bit view of a Windows 10 x64
    std::vector<std::pair<std::string, std::string>> files;    // Windows path, version ("" for none)
    std::vector<std::string> lines;                            // the six log lines
};

// Keeps the labels and their order in one place, since the test compares the whole vector and a
// swapped or extra line fails it. A missing .NET Framework is logged as empty text, while the
// other five values fall back to "0.0".
std::vector<std::string> Six(const char* dotNet, const char* jre, const char* installer, const char* powerShell,
                             const char* ie, const char* sql) {
    return {std::string(".NET Framework Version : ") + dotNet, std::string("JRE Version : ") + jre,
            std::string("Installer Version : ") + installer, std::string("PowerShell Version : ") + powerShell,
            std::string("Internet Explorer Version : ") + ie, std::string("SQL Version : ") + sql};
}

// Builds a regedit section with a single value. The data goes in as it stands, so a string has to
// bring its own quotes: passing "\"1.8\"" gives "CurrentVersion"="1.8", while dword data would go
// in bare.
std::string Value(const std::string& key, const std::string& name, const std::string& data) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + key + "]\r\n\"" + name + "\"=" + data + "\r\n";
}

class InventoryTest : public ::testing::TestWithParam<InventoryCase> {};

TEST_P(InventoryTest, RecordsAndLogsWhatThePcHas) {
    const InventoryCase& c = GetParam();
    SimPc pc;
    if (!c.registry.empty()) pc.Registry(c.registry);
    for (const auto& [path, version] : c.files) {
        // A file without a version gets no fact and merely exists, which is enough for rows where
        // only presence counts.
        if (!version.empty()) pc.Fact("FileVersions", path, version);
    }
    for (const auto& [path, version] : c.files) pc.WriteFile(path);
    TSetupMainForm& f = pc.Form();
    f.FormCreate();
    f.SetupFolderEdit.Text = kFolder;
    // The argument true asks for the full inventory; the engine row test below passes false.
    f.GetInstalledPrograms(true);
    std::vector<std::string> logged;
    for (const std::string& line : SplitLines(pc.SetupLog(kFolder))) {
        // FormCreate may log as well, so only lines tagged with this method count. The tag is
        // matched up to the space after the name, whatever follows inside it.
        if (line.find("<GetInstalledPrograms ") == std::string::npos) continue;
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // six lines are ordinary messages, not errors.
        EXPECT_EQ(line.rfind("Msg ", 0), 0u) << line;
        logged.push_back(line.substr(line.find("> ") + 2));
    }
    EXPECT_EQ(logged, c.lines);
    EXPECT_TRUE(pc.Journal().empty()) << "no box on a PC without SQL Server";
}

// The two release numbers are one apart and pin the threshold: 0x5cbf5 is 379893 and is listed as
// 4.5.2, while 379892 leaves the list empty.
const std::string kNet452 = std::string(kNdp) + "v4\\Full]\r\n\"Release\"=dword:0005cbf5\r\n";  // 379893
const std::string kNet451 = std::string(kNdp) + "v4\\Full]\r\n\"Release\"=dword:0005cbf4\r\n";  // 379892
const std::string kNet35 = std::string(kNdp) + "v3.5]\r\n\"Install\"=dword:00000001\r\n";
const std::string kNet20 = std::string(kNdp) + "v2.0.50727]\r\n\"Install\"=dword:00000001\r\n";
// .NET 3.5 counts only when both its key and this file are there; the two rows that supply just
// one of them expect an empty list.
const std::pair<std::string, std::string> kBuildTasks{"C:\\Windows\\Microsoft.NET\\Framework\\v3.5\\Microsoft.Build.Tasks.v3.5.dll", ""};
const std::pair<std::string, std::string> kMscorlib{"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\mscorlib.dll", ""};

INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryTest,
    ::testing::Values(
        InventoryCase{"NothingInstalled", "", {}, Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"DotNet451IsNot452", kNet451, {}, Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"DotNet452", kNet452, {}, Six("4.5.2", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"DotNet35KeyWithoutItsFile", kNet35, {}, Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"DotNet35FileWithoutItsKey", "", {kBuildTasks}, Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"AllThreeDotNets", kNet20 + kNet35 + kNet452, {kBuildTasks, kMscorlib},
                      Six("2.0, 3.5, 4.5.2", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"Jre18", Value("JavaSoft\\Java Runtime Environment", "CurrentVersion", "\"1.8\""), {},
                      Six("", "1.80", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"Jre11WithoutDot", Value("JavaSoft\\Java Runtime Environment", "CurrentVersion", "\"11\""), {},
                      Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"Jre32BitViewIsNotRead",
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\JavaSoft\\Java Runtime Environment]\r\n"
                      "\"CurrentVersion\"=\"1.8\"\r\n",
                      {}, Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"InternetExplorer9", Value("Microsoft\\Internet Explorer", "Version", "\"9.11.19041.0\""), {},
                      Six("", "0.0", "0.0", "0.0", "9.0", "0.0")},
        InventoryCase{"PowerShell20", Value("Microsoft\\PowerShell\\1\\PowerShellEngine", "PowerShellVersion", "\"2.0\""),
                      {}, Six("", "0.0", "0.0", "2.0", "0.0", "0.0")},
        InventoryCase{"PowerShell30IsNotRecognised",
                      Value("Microsoft\\PowerShell\\1\\PowerShellEngine", "PowerShellVersion", "\"3.0\""), {},
                      Six("", "0.0", "0.0", "0.0", "0.0", "0.0")},
        InventoryCase{"Installer45", "", {{"C:\\Windows\\SysWOW64\\msi.dll", "4.5.6001.22159"}},
                      Six("", "0.0", "4.50", "0.0", "0.0", "0.0")},
        InventoryCase{"Installer50", "", {{"C:\\Windows\\SysWOW64\\msi.dll", "5.0.19041.1"}},
                      Six("", "0.0", "5.0", "0.0", "0.0", "0.0")},
        InventoryCase{"SqlServer2000Fallback",
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\80\\Replication\\ArticleResolver]\r\n",
                      {{"C:\\Program Files (x86)\\Microsoft SQL Server\\80\\Tools\\Binn\\sqlsvc.DLL", ""}},
                      Six("", "0.0", "0.0", "0.0", "0.0", "8.0")}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of the three services in the table locks the engine row and greys its label, but only
// TalvoDB leaves the box ticked. Without a service the row stays open for a choice.
TEST(Inventory, TheEngineRowFollowsTheEngineService) {
    const struct {
        const char* name;
        const char* service;  // machine.ini [Services] line, "" for none
        // Has three states: 1 for the product's own engine service, 0 for another MySQL or MariaDB
        // service, and -1 when there is none.
        int32_t installed;
        bool checked, enabled;
        TColor labelColour;
    } cases[] = {
        {"ProductEngine", "TalvoDB", 1, true, false, clSilver},
        {"AnotherMySql", "MySQL57", 0, false, false, clSilver},
        {"AMariaDbService", "MariaDB", 0, false, false, clSilver},
        {"NoEngine", "", -1, false, true, clPlain},
    };
    for (const auto& c : cases) {
        SimPc pc;
        if (*c.service) pc.Fact("Services", c.service, "running");
        TSetupMainForm& f = pc.Form();
        f.FormCreate();
        f.GetInstalledPrograms(false);
        EXPECT_EQ(f.MariaDBInstalled, c.installed) << c.name;
        EXPECT_EQ(f.SQLEngineCheckBox.Checked(), c.checked) << c.name;
        EXPECT_EQ(f.SQLEngineCheckBox.Enabled, c.enabled) << c.name;
        EXPECT_EQ(f.SQLEngineLabel.Font.color, c.labelColour) << c.name;
        EXPECT_FALSE(f.SQLEngineComboBox.Visible || f.SQLDBFileCheckBox.Visible || f.SQLDBFileLabel.Visible) << c.name;
    }
}

TEST(Inventory, AFailingVersionQueryIsAFailedReadAndTheStartGoesOn) {
    SimPc pc;
    pc.Fact("Services", "MSSQLSERVER", "running").Fact("SqlServer", "Present", "yes");
    // The server's own error text, which has to reach the log unchanged.
    pc.Fact("SqlServerFailures", "@@VERSION", "교착 상태가 발생했습니다.");
    // Supplies the folder through the registry, because Start runs the whole sequence and nothing
    // here fills the folder edit. The log checked below is looked up in that same folder.
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\r\n\"ZentraVelmoraPath\"=\"D:\\\\POS\\\\\"");
    TSetupMainForm& f = pc.Form();
    // A stale version set beforehand, so the zero expected below proves that a failed read clears
    // the field instead of leaving the old value.
    f.SQLVersion = {10, 50};
    f.Start();
    EXPECT_EQ(f.SQLVersion, (TVersion{}));
    EXPECT_TRUE(f.CloseButton.Enabled) << "the self-update check ran to its end";
    // The failing query must not leave the connection open.
    EXPECT_FALSE(pc.Os().DbIsOpen());
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("Err"), std::string::npos);
    EXPECT_NE(log.find("<GetInstalledPrograms"), std::string::npos);
    EXPECT_NE(log.find("교착 상태가 발생했습니다."), std::string::npos) << log;
    EXPECT_NE(log.find("SQL Version : 0.0"), std::string::npos) << log;
}

TEST(Inventory, TheLocalDefaultInstanceMarksTheDatabaseFileInstalledInFullModeOnly) {
    for (bool full : {true, false}) {
        SimPc pc;
        pc.Fact("Services", "MSSQLSERVER", "running").Fact("SqlServer", "Present", "yes");
        // The banner holds two candidates for the major number. The expected {12, 0} comes from
        // 12.0.2000.8 after the dash, not from the year 2014.
        pc.Fact("SqlServer", "Version", "Microsoft SQL Server 2014 - 12.0.2000.8 (Intel X86)");
        TSetupMainForm& f = pc.Form();
        f.FormCreate();
        f.SQLEngineCheckBox.SetChecked(true);
        f.GetInstalledPrograms(full);
        EXPECT_EQ(f.SQLVersion, (TVersion{12, 0}));
        // The version is read in both modes, but only the full inventory sets this flag.
        EXPECT_EQ(f.DBFileInstalled, full);
        EXPECT_FALSE(pc.Os().DbIsOpen());
    }
}

}  // namespace
}  // namespace talvona
