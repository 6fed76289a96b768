// InstallConfig on a simulated PC: the store's Config.ini, the uninstall entry, the product values,
// the setup copy and the links of a back-office installation.
#include <gtest/gtest.h>

#include <fstream>

#include "build_settings.h"
#include "product/registration.h"
#include "platform/command_line.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The folder has a space in its name and a trailing backslash: the space shows whether commands
// quote it, and the backslash lets the tests append file names directly.
const std::string kFolder = "D:\\My POS\\";
// The product's own subkey, kept apart from the shared key below it, because the tests check which
// of the two a value is written to.
const RegKey kEntryKey{RegRoot::LocalMachine, std::string(kUninstallKey) + "\\ZentraVelmora"};
const RegKey kUninstall{RegRoot::LocalMachine, kUninstallKey};

// Google Test builds a new fixture for each test, so every test starts with its own simulated PC:
// no files, registry values or journal lines come over from the test before.
class InstallConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc.MakeDir(kFolder);
        // The form's folders end in a backslash, and the setup copy is expected directly under
        // WindowsFolder.
        f().WindowsFolder = "C:\\Windows\\";
        f().SystemFolder = "C:\\Windows\\SysWOW64\\";
        f().WindowsMajorVersion = 10;
        f().SetupFolderEdit.Text = kFolder;
        // Tests that check the dealer line put their own name and phone over these two.
        f().ProxyNameEdit.Text = "이름";
        f().ProxyPhoneEdit.Text = "전화";
    }
    TSetupMainForm& f() { return pc.Form(); }
    // Sets all three boxes on each call, so no test depends on how the form has them checked at
    // the start.
    void Choose(bool back, bool pos, bool engine) {
        f().ProgramBackCheckBox.SetChecked(back);
        f().ProgramPosCheckBox.SetChecked(pos);
        f().SQLEngineCheckBox.SetChecked(engine);
    }
    // Decodes the file from the ANSI code page, so that expected texts can stand as plain
    // literals. Tests that are about the encoding itself compare the bytes of pc.ReadFile instead.
    std::string Config() { return pc.Os().FromAnsi(pc.ReadFile(kFolder + "Config.ini")); }
    std::string Value(const RegKey& key, const std::string& name) {
        const std::optional<RegValue> value = pc.Os().ReadValue(key, name);
        return value ? value->text : "<none>";
    }
    // The journal lines of the message boxes shown so far, one string for each box.
    std::vector<std::string> Boxes() { return pc.JournalLines("box"); }
    SimPc pc;
};

// The backup takes the place of the installed Config.ini before the defaults are added: the store
// code ends as 0005 from the backup, not 0001. The dealer is already there and stays, while
// POS_IP, OKCASHBAG and UPDATE are missing and come at the end in sections of their own.
TEST_F(InstallConfigTest, TheStoresValuesStayAndOnlyMissingDefaultsAreAdded) {
    pc.WriteFile(kFolder + "_config_.bak",
                 testing::Cp949("[공통]\r\n매장코드=0005\r\n설치대리점=031|예전대리점\r\n[Printer]\r\nPort=COM3\r\n"));
    pc.WriteFile(kFolder + "Config.ini", "[공통]\r\n매장코드=0001\r\n");  // the program files' own copy
    Choose(false, true, false);
    ASSERT_TRUE(f().InstallConfig());
    EXPECT_EQ(Config(),
              "[공통]\r\n매장코드=0005\r\n설치대리점=031|예전대리점\r\n[Printer]\r\nPort=COM3\r\n"
              "[POS]\r\nPOS_IP=127.0.0.1\r\n[MAIN]\r\nOKCASHBAG=0\r\n[FTP]\r\nUPDATE=1\r\n");
    // A successful restore uses the backup up. The failing restore further down must leave it in
    // place.
    EXPECT_FALSE(pc.Exists(kFolder + "_config_.bak"));
}

// With neither a backup nor a Config.ini the step writes the whole file. The dealer value is the
// phone, a bar and then the name, and the comparison is on CP949 bytes, so a file written in UTF-8
// would fail.
TEST_F(InstallConfigTest, ANewFileIsWrittenInTheAnsiCodePageWithTheDealer) {
    f().ProxyNameEdit.Text = "한빛상사";
    f().ProxyPhoneEdit.Text = "02-123-4567";
    Choose(true, false, false);
    ASSERT_TRUE(f().InstallConfig());
    EXPECT_EQ(pc.ReadFile(kFolder + "Config.ini"),
              testing::Cp949("[공통]\r\n매장코드=0001\r\n설치대리점=02-123-4567|한빛상사\r\n[POS]\r\nPOS_IP=127.0.0.1\r\n"
                             "[MAIN]\r\nOKCASHBAG=0\r\n[FTP]\r\nUPDATE=1\r\n"));
}

// The step writes only the lines of its own keys: every other line of the store's Config.ini keeps its
// bytes, whatever the encoding and line ends a technician's editor left.
struct ConfigBytesCase {
    // Becomes the last part of the test's name through the lambda at the end of the suite, so it
    // may hold only characters that Google Test accepts there, such as letters and digits.
    const char* name;
    // The bytes of the backup that goes in; the next field is what Config.ini must hold
    // afterwards, byte for byte.
    std::string before;
    std::string after;
};

class ConfigBytesTest : public InstallConfigTest, public ::testing::WithParamInterface<ConfigBytesCase> {};

// The case's bytes come in through the backup, so the restore and the adding of defaults are both
// covered by the one comparison.
TEST_P(ConfigBytesTest, EveryLineTheStepDoesNotWriteKeepsItsBytes) {
    pc.WriteFile(kFolder + "_config_.bak", GetParam().before);
    f().ProxyNameEdit.Text = "한빛상사";
    f().ProxyPhoneEdit.Text = "02-1";
    Choose(false, true, false);
    ASSERT_TRUE(f().InstallConfig());
    EXPECT_EQ(pc.ReadFile(kFolder + "Config.ini"), GetParam().after);
}

// Only the dealer is missing here, so a single line may differ afterwards. The Thai comment has no
// form in CP949: reading the file into that code page and writing it back would destroy it.
const std::string kStoreUtf8 = "[공통]\r\n매장코드=0005\r\n; 태국 지점 กรุงเทพ\r\n[POS]\r\nPOS_IP=10.0.0.2\r\n[MAIN]\r\nOKCASHBAG=1\r\n[FTP]\r\nUPDATE=0\r\n";
// The new line goes to the end of its section, after the comment line, and not directly behind the
// store code.
const std::string kStoreUtf8After =
    "[공통]\r\n매장코드=0005\r\n; 태국 지점 กรุงเทพ\r\n설치대리점=02-1|한빛상사\r\n[POS]\r\nPOS_IP=10.0.0.2\r\n[MAIN]\r\nOKCASHBAG=1\r\n[FTP]\r\nUPDATE=0\r\n";

// In the case with mixed line ends the dealer line ends in LF, as the file's first line does,
// although the line before it ends in CRLF. In the lone CR case that CR already closes the
// OKCASHBAG line, so [FTP] follows it directly with no further line end.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ConfigBytesTest,
    ::testing::Values(
        ConfigBytesCase{"Utf8WithoutMarkAsNotepadSaves", kStoreUtf8, kStoreUtf8After},
        ConfigBytesCase{"Utf8WithMark", "\xEF\xBB\xBF" + kStoreUtf8, "\xEF\xBB\xBF" + kStoreUtf8After},
        ConfigBytesCase{"AnsiWithEveryKindOfLineEnd",
                        testing::Cp949("[공통]\n매장코드=0005\r\n[POS]\rPOS_IP=1\r[MAIN]\r\nOKCASHBAG=1\n[FTP]\nUPDATE=0\r"),
                        testing::Cp949("[공통]\n매장코드=0005\r\n설치대리점=02-1|한빛상사\n[POS]\rPOS_IP=1\r[MAIN]\r\nOKCASHBAG=1\n"
                                       "[FTP]\nUPDATE=0\r")},
        ConfigBytesCase{"AnsiEndingWithALoneCrBeforeANewSection",
                        testing::Cp949("[공통]\r\n매장코드=0005\r\n[POS]\r\nPOS_IP=1\r\n[MAIN]\r\nOKCASHBAG=1\r"),
                        testing::Cp949("[공통]\r\n매장코드=0005\r\n설치대리점=02-1|한빛상사\r\n[POS]\r\nPOS_IP=1\r\n[MAIN]\r\n"
                                       "OKCASHBAG=1\r[FTP]\r\nUPDATE=1\r\n")},
        // A byte the code page cannot decode is the store's business: the line keeps it.
        ConfigBytesCase{"AnsiWithAnUndecodableByte", "[Printer]\r\nName=\xFF\xFE\x80\r\n" + testing::Cp949("[공통]\r\n매장코드=0005\r\n"),
                        "[Printer]\r\nName=\xFF\xFE\x80\r\n" +
                            testing::Cp949("[공통]\r\n매장코드=0005\r\n설치대리점=02-1|한빛상사\r\n[POS]\r\nPOS_IP=127.0.0.1\r\n"
                                           "[MAIN]\r\nOKCASHBAG=0\r\n[FTP]\r\nUPDATE=1\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// The file in use makes the restore fail. The step must stop there: the backup is then the only
// copy of the store's settings, and defaults written into the installed file would look like a
// finished configuration.
TEST_F(InstallConfigTest, AFailedRestoreKeepsTheBackupAndWritesNoDefaults) {
    pc.WriteFile(kFolder + "_config_.bak", testing::Cp949("[공통]\r\n매장코드=0005\r\n"));
    pc.WriteFile(kFolder + "Config.ini", "installed");
    pc.Os().SetFileInUse(kFolder + "Config.ini", true);
    Choose(false, true, false);
    EXPECT_FALSE(f().InstallConfig());
    EXPECT_EQ(pc.ReadFile(kFolder + "_config_.bak"), testing::Cp949("[공통]\r\n매장코드=0005\r\n"));
    EXPECT_EQ(pc.ReadFile(kFolder + "Config.ini"), "installed");
    const std::vector<std::string> boxes = Boxes();
    // One box for the whole failure, naming both the backup and the file it could not replace.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("_config_.bak"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Config.ini"), std::string::npos) << boxes[0];
}

// There is no backup, so nothing is restored and the failure comes from writing the defaults, all
// of which the empty file lacks.
TEST_F(InstallConfigTest, AnUnwritableConfigurationEndsTheStepWithItsReason) {
    pc.WriteFile(kFolder + "Config.ini", "");
    pc.Os().SetReadOnly(kFolder + "Config.ini", true);
    Choose(false, true, false);
    EXPECT_FALSE(f().InstallConfig());
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Config.ini' 파일을 쓸 수 없습니다."), std::string::npos) << boxes[0];
}

// The uninstall key itself holds values under this product's display name, so the step takes them
// for its own, removes them and writes the entry to the subkey.
TEST_F(InstallConfigTest, TheEntryLiesUnderItsOwnSubkeyAndStartsTheQuotedCopy) {
    ASSERT_TRUE(pc.Os().CreateKey(kUninstall));
    pc.Os().WriteValue(kUninstall, "DisplayName", RegValue::String("젠트라 벨모라"));
    pc.Os().WriteValue(kUninstall, "NoModify", RegValue::Dword(1));
    Choose(true, true, false);
    ASSERT_TRUE(f().InstallConfig());
    EXPECT_EQ(Value(kUninstall, "DisplayName"), "<none>");
    // The key is the parent of other programs' entries too, so only the values in it may go.
    EXPECT_TRUE(pc.Os().KeyExists(kUninstall));
    EXPECT_FALSE(pc.Os().ReadValue(kUninstall, "NoModify"));
    EXPECT_EQ(Value(kEntryKey, "DisplayName"), "젠트라 벨모라");
    const std::string command = Value(kEntryKey, "UninstallString");
    EXPECT_EQ(command, R"("C:\Windows\TalvonaSetup.exe" /uninstall "D:\My POS\" ZentraVelmora)");
    // The folder ends in a backslash right before the closing quote. Under the usual Windows
    // argument rules that pair means a literal quote and the folder would swallow the product
    // name, so SplitSetupArguments must take the backslash as an ordinary character. It also
    // leaves out the program itself.
    EXPECT_EQ(SplitSetupArguments(command), (std::vector<std::string>{"/uninstall", kFolder, "ZentraVelmora"}));
    EXPECT_EQ(Value(kEntryKey, "DisplayIcon"), R"("C:\Windows\TalvonaSetup.exe")");
    EXPECT_EQ(Value(kEntryKey, "Publisher"), "젠트라");
    EXPECT_EQ(Value(kEntryKey, "DisplayVersion"), TALVONA_VERSION_TEXT) << "the setup's whole version";
    EXPECT_EQ(pc.Os().ReadValue(kEntryKey, "NoRepair")->number, 1u);
    const RegKey product{RegRoot::LocalMachine, kProductKey};
    // The folder is stored twice, under a value with the product's name and under the plain Path.
    EXPECT_EQ(Value(product, "ZentraVelmoraPath"), kFolder);
    EXPECT_EQ(Value(product, "Path"), kFolder);
    // The uninstall command and the icon both point at this copy, so it has to be there once the
    // entry is written.
    EXPECT_TRUE(pc.Exists("C:\\Windows\\TalvonaSetup.exe"));
}

// The counterpart of the test before: the display name is another program's, so neither value may
// be touched.
TEST_F(InstallConfigTest, AnotherProductsValuesInTheUninstallKeyStay) {
    ASSERT_TRUE(pc.Os().CreateKey(kUninstall));
    pc.Os().WriteValue(kUninstall, "DisplayName", RegValue::String("다른 프로그램"));
    pc.Os().WriteValue(kUninstall, "UninstallString", RegValue::String("other.exe"));
    Choose(true, false, false);
    ASSERT_TRUE(f().InstallConfig());
    EXPECT_EQ(Value(kUninstall, "DisplayName"), "다른 프로그램");
    EXPECT_EQ(Value(kUninstall, "UninstallString"), "other.exe");
}

TEST(InstallConfigCopy, TheCopyInTheWindowsFolderTakesTheFixedName) {
    const struct {
        const char* program;  // where the setup runs from
        const char* stray;    // a file that must not appear, or ""
    } cases[] = {
        {"C:\\Setup\\setup (1).exe", "C:\\Windows\\setup (1).exe"},  // a renamed download
        {"C:\\Windows\\TalvonaSetup.exe", ""},                          // already the copy: left in place
    };
    // A new PC for each case, so the copy made in the first is not already there in the second.
    for (const auto& c : cases) {
        SimPc pc;
        pc.Fact("Program", "Path", c.program);
        pc.WriteFile(c.program, "setup");
        pc.MakeDir(kFolder);
        TSetupMainForm& f = pc.Form();
        f.WindowsFolder = "C:\\Windows\\";
        f.SetupFolderEdit.Text = kFolder;
        f.ProgramPosCheckBox.SetChecked(true);
        ASSERT_TRUE(f.InstallConfig()) << c.program;
        // In the second case source and target are the same file; its text must survive, neither
        // emptied nor deleted by a copy onto itself.
        EXPECT_EQ(pc.ReadFile("C:\\Windows\\TalvonaSetup.exe"), "setup") << c.program;
        if (*c.stray) EXPECT_FALSE(pc.Exists(c.stray)) << c.program;
    }
}

// With neither program chosen there is no uninstall entry and no Config.ini, only the firewall
// rule for the engine's port.
TEST_F(InstallConfigTest, TheEngineAloneGetsItsRuleAndNothingElse) {
    Choose(false, false, true);
    ASSERT_TRUE(f().InstallConfig());
    EXPECT_FALSE(pc.Os().KeyExists(kEntryKey));
    EXPECT_FALSE(pc.Exists(kFolder + "Config.ini"));
    // The simulated PC keeps its firewall rules in a file of its host folder, outside the
    // simulated drives, so it is opened with a plain stream.
    std::ifstream rules(pc.Folder() + "/firewall.rules");
    const std::string text((std::istreambuf_iterator<char>(rules)), {});
    EXPECT_NE(text.find("localport=3306"), std::string::npos) << text;
}

// Only the back-office program is chosen, so the POS link must be missing from both the desktop
// and the Start menu. The removal link belongs in the Start menu group alone.
TEST_F(InstallConfigTest, ABackOfficeInstallationGetsItsLinksAndTheRemovalLinkButNoPosLink) {
    pc.WriteFile(kFolder + "Velmora.exe");
    Choose(true, false, false);
    ASSERT_TRUE(f().InstallConfig());
    const std::string desktop = "C:\\Users\\Public\\Desktop\\";
    const std::string group = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\젠트라\\젠트라 벨모라\\";
    const std::optional<ShellLink> back = pc.Os().LoadShellLink(desktop + "젠트라 벨모라 관리.lnk");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->target, kFolder + "Velmora.exe");
    // The working folder is given without the trailing backslash that the setup folder carries.
    EXPECT_EQ(back->workingFolder, "D:\\My POS");
    EXPECT_EQ(back->description, "젠트라 젠트라 벨모라 관리 프로그램");
    EXPECT_TRUE(pc.Exists(group + "젠트라 벨모라 관리.lnk"));
    EXPECT_FALSE(pc.Exists(desktop + "젠트라 벨모라 POS.lnk"));
    EXPECT_FALSE(pc.Exists(group + "젠트라 벨모라 POS.lnk"));
    EXPECT_FALSE(pc.Exists(desktop + "젠트라 벨모라 제거.lnk"));
    const std::optional<ShellLink> removal = pc.Os().LoadShellLink(group + "젠트라 벨모라 제거.lnk");
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->target, "C:\\Windows\\TalvonaSetup.exe");
    // Unlike the command in the uninstall entry, the link passes no product name after the folder.
    EXPECT_EQ(removal->arguments, R"(/uninstall "D:\My POS\")");
    EXPECT_TRUE(Boxes().empty());
}

// The desktop link of the back-office program is held open, so saving it fails. That costs one
// box, but the step still returns true, because a missing link does not make the installation
// unusable.
TEST_F(InstallConfigTest, ALinkThatCannotBeSavedIsReportedOnceAndTheStepGoesOn) {
    pc.WriteFile(kFolder + "Velmora.exe");
    pc.WriteFile(kFolder + "VelmoraPOS.exe");
    pc.WriteFile("C:\\Users\\Public\\Desktop\\젠트라 벨모라 관리.lnk", "held");
    pc.Os().SetFileInUse("C:\\Users\\Public\\Desktop\\젠트라 벨모라 관리.lnk", true);
    Choose(true, true, false);
    EXPECT_TRUE(f().InstallConfig());
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("바로가기를 만들지 못했습니다."), std::string::npos) << boxes[0];
    // The POS program is chosen and its file exists, yet its desktop link is not made after the
    // failure, and no second box appears for it.
    EXPECT_FALSE(pc.Exists("C:\\Users\\Public\\Desktop\\젠트라 벨모라 POS.lnk"));
}

}  // namespace
}  // namespace talvona
