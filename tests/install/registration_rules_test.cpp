/*
 * Checks the texts and lists that product registration builds: firewall commands, the database's
 * defaults file, the dealer entry, the uninstall command line and the shortcuts. No simulated PC
 * is set up; the tests compare what the functions return. Most expectations are complete strings,
 * so order, quoting and blanks all count. The uninstall line is instead split again by the setup's
 * own argument parser, which ties the writer and the reader together.
 */
#include "product/registration.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace talvona {
namespace {

// One call of ProgramRuleCommands and the commands expected from it, in order. "legacy" picks the
// older "firewall" command set of XP over "advfirewall".
struct NetshCase {
    const char* name;
    bool add, legacy;
    std::vector<std::string> commands;
};

class ProgramRuleTextTest : public ::testing::TestWithParam<NetshCase> {};

TEST_P(ProgramRuleTextTest, DeletesBeforeAddingAndLeavesNoStrayBlanks) {
    const NetshCase& c = GetParam();
    // The path holds a blank, so a missing quote would show. Comparing the whole list also fixes
    // the order: advfirewall adds a second rule beside one of the same name, so without the delete
    // first, repeated installs would pile rules up.
    EXPECT_EQ(ProgramRuleCommands(c.add, c.legacy, R"(D:\My POS\VelmoraPOS.exe)", "젠트라 벨모라 POS"), c.commands);
}

// The older set has one entry per program without a direction; the later one needs a rule for "in"
// and one for "out". A delete that gives no direction removes both.
INSTANTIATE_TEST_SUITE_P(
    AddRemoveByCommandSet, ProgramRuleTextTest,
    ::testing::Values(
        NetshCase{"AddOnXp", true, true,
                  {R"(firewall delete allowedprogram "D:\My POS\VelmoraPOS.exe")",
                   R"(firewall add allowedprogram "D:\My POS\VelmoraPOS.exe" "젠트라 벨모라 POS" ENABLE)"}},
        NetshCase{"RemoveOnXp", false, true, {R"(firewall delete allowedprogram "D:\My POS\VelmoraPOS.exe")"}},
        NetshCase{"AddLater", true, false,
                  {R"(advfirewall firewall delete rule name="젠트라 벨모라 POS" program="D:\My POS\VelmoraPOS.exe")",
                   R"(advfirewall firewall add rule name="젠트라 벨모라 POS" dir=in action=allow program="D:\My POS\VelmoraPOS.exe" enable=yes)",
                   R"(advfirewall firewall add rule name="젠트라 벨모라 POS" dir=out action=allow program="D:\My POS\VelmoraPOS.exe" enable=yes)"}},
        NetshCase{"RemoveLater", false, false,
                  {R"(advfirewall firewall delete rule name="젠트라 벨모라 POS" program="D:\My POS\VelmoraPOS.exe")"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The old port rule is found by protocol and port number, so the same number has to appear in the
// delete and in each add.
TEST(PortRuleText, OpensThePortInBothDirectionsOrOnceOnXp) {
    EXPECT_EQ(PortRuleCommands(true, 3307), (std::vector<std::string>{R"(firewall delete portopening TCP 3307)",
                                                                      R"(firewall add portopening TCP 3307 "Maria DB")"}));
    EXPECT_EQ(PortRuleCommands(false, 3306),
              (std::vector<std::string>{
                  R"(advfirewall firewall delete rule name="Maria DB" protocol=TCP localport=3306)",
                  R"(advfirewall firewall add rule name="Maria DB" dir=in action=allow protocol=TCP localport=3306)",
                  R"(advfirewall firewall add rule name="Maria DB" dir=out action=allow protocol=TCP localport=3306)"}));
}

TEST(FirewallPrograms, EachProgramHasItsOptionAndRule) {
    // Stops the test here if the list is shorter, before index 3 is read.
    ASSERT_EQ(FirewallPrograms().size(), 4u);
    EXPECT_FALSE(FirewallPrograms()[0].pos);
    EXPECT_STREQ(FirewallPrograms()[3].ruleName, "젠트라 벨모라 스마트폰 Demon");
}

TEST(DefaultsFileOf, TakesTheOptionsValueQuotedOrNot) {
    // The quotes may stand around the value or around the whole option, and the option's name is
    // matched in any case. An unquoted value ends at the next blank. An empty value or a quote
    // that is never closed gives no file.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"("C:\DB\bin\mysqld.exe" --defaults-file="C:\DB\my.ini" TalvoDB)", R"(C:\DB\my.ini)"},
        {R"("C:\Program Files\MariaDB\bin\mysqld.exe" "--defaults-file=C:\Program Files\MariaDB\data\my.ini" "TalvoDB")",
         R"(C:\Program Files\MariaDB\data\my.ini)"},
        {R"(C:\DB\bin\mysqld.exe --defaults-file=C:\DB\my.ini TalvoDB)", R"(C:\DB\my.ini)"},
        {R"(C:\DB\bin\mysqld.exe --Defaults-File=C:\DB\my.ini)", R"(C:\DB\my.ini)"},
        // A cut at the service name would have run past the file when the name is not TalvoDB.
        {R"(C:\DB\bin\mysqld.exe --defaults-file="C:\DB\my.ini" MariaDB)", R"(C:\DB\my.ini)"},
        {R"(C:\DB\bin\mysqld.exe --defaults-file=)", std::nullopt},
        {R"(C:\DB\bin\mysqld.exe --defaults-file="C:\DB\my.ini)", std::nullopt},
        {R"(C:\DB\bin\mysqld.exe TalvoDB)", std::nullopt},
    };
    for (const auto& [imagePath, file] : cases) EXPECT_EQ(DefaultsFileOf(imagePath), file) << imagePath;
}

TEST(DealerEntry, PlaceholdersAndBlanksCountAsEmpty) {
    struct Case {
        const char* name;
        const char* phone;
        std::optional<std::string> entry;
    };
    // The entry puts the phone first, then "|" and the name, though the call takes the name first.
    // A phone alone has no "|", a name alone starts with it, and two empty fields give no entry.
    // Inside a field "|" becomes "/", and CR and LF become a blank each, hence the two blanks
    // before [FTP].
    const Case cases[] = {
        {"이름", "전화", std::nullopt},
        {"  ", "", std::nullopt},
        {"이름", "02-123-4567", "02-123-4567"},
        {"한빛상사", "전화", "|한빛상사"},
        {" 한빛상사 ", " 02-123 ", " 02-123 | 한빛상사 "},  // given text is used as typed
        {"한빛상사", "02-123-4567", "02-123-4567|한빛상사"},
        {"이름 ", "전화", "|이름 "},  // only the exact placeholder counts
        // "|" parts the two fields when the entry is read back, a line break would end it: neither stays.
        {"한빛|상사", "02|123", "02/123|한빛/상사"},
        {"한빛\r\n[FTP]", "02", "02|한빛  [FTP]"},
    };
    for (const Case& c : cases) EXPECT_EQ(DealerEntry(c.name, c.phone), c.entry) << c.name << "/" << c.phone;
}

TEST(UninstallCommandLine, SplitsBackIntoTheFolderWithItsTrailingBackslash) {
    // Under the usual Windows rules a backslash before a closing quote escapes that quote, so a
    // quoted folder ending in one is the hard case, down to a bare drive root.
    for (const char* folder : {R"(D:\POS\)", R"(C:\Program Files (x86)\Talvona\My Shop\)", R"(D:\)"}) {
        const std::string line = UninstallCommandLine(R"(C:\Windows\TalvonaSetup.exe)", folder);
        // The program's own path is not among the arguments that come back.
        EXPECT_EQ(SplitSetupArguments(line), (std::vector<std::string>{"/uninstall", folder, "ZentraVelmora"})) << line;
    }
}

TEST(InstallShortcuts, BackOfficePosAndTheRemovalLink) {
    const std::vector<ShortcutRequest> links = InstallShortcuts(R"(D:\My POS\)", R"(C:\Windows\TalvonaSetup.exe)");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].name, "젠트라 벨모라 관리");
    EXPECT_EQ(links[1].target, R"(D:\My POS\VelmoraPOS.exe)");
    // The link carries only the switch and the folder, without the product name that
    // UninstallCommandLine adds.
    EXPECT_EQ(links[2].arguments, R"(/uninstall "D:\My POS\")");
    // The removal link belongs in the program group only.
    EXPECT_FALSE(links[2].desktop);
    EXPECT_TRUE(links[2].programGroup);
}

}  // namespace
}  // namespace talvona
