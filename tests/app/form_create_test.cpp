/*
 * Runs the setup form's start on simulated PCs and checks whether it goes on or terminates, with
 * which exit code and which message box. Each test first plants facts, files, arguments and
 * operator answers through SimPc, then calls FormCreate, and last reads the form's fields and the
 * PC's journal. The planting has to come first, because the start decides from what it finds. Two
 * parameterized suites cover the Windows checks and the uninstall folder; the single tests cover
 * the setup lock, the filled-in fields, the settings file and the split of the command line.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_platform.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

struct StartCase {
    const char* name;
    const char* version;      // the real version (kernel32.dll)
    const char* servicePack;
    const char* language;
    std::vector<std::string> args;
    const char* script;
    bool terminated;
    const char* box;          // a text the journal's first box holds, or "" for no box
    int exitCode;             // the process's, should the run end here
};

class FormCreateTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(FormCreateTest, RefusesOrGoesOn) {
    const StartCase& c = GetParam();
    SimPc pc;
    // The version goes into both the Windows fact and kernel32.dll's file version, so a case does
    // not depend on which of the two the start reads.
    pc.Fact("Windows", "Version", c.version)
        .Fact("Windows", "ServicePack", c.servicePack)
        .Fact("Windows", "Language", c.language)
        .Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", c.version)
        .Args(c.args);
    if (*c.script) pc.Script(c.script);
    // The uninstall cases name D:\POS. Without a program in it the folder would be refused before
    // the question, as the empty D:\Shop is in the folder cases below.
    pc.WriteFile("D:\\POS\\Velmora.exe");
    pc.Form().FormCreate();
    EXPECT_EQ(pc.Form().Terminated, c.terminated);
    EXPECT_EQ(pc.Form().ExitCode(), c.exitCode);
    const std::vector<std::string> journal = pc.Journal();
    // An empty box text asks for more than no box: the whole journal must be empty. Otherwise the
    // expected box has to be the very first line, which proves that nothing was journaled before
    // it.
    if (*c.box) {
        ASSERT_FALSE(journal.empty());
        EXPECT_NE(journal[0].find(c.box), std::string::npos) << journal[0];
    } else {
        EXPECT_TRUE(journal.empty());
    }
}

const char* kXpRefusal = "이 프로그램은 'Microsoft Windows XP Service Pack 3' 이상에서 실행됩니다.";
const char* kEnglishRefusal = "This setup program can only be run in Microsoft Windows KOREAN Version.";
const char* kUninstallQuestion = "젠트라 벨모라 프로그램을 제거하시겠습니까?";

// The service pack decides only at 5.1: 5.1 with pack 2 is refused and with pack 3 accepted, while
// 5.2 and 6.0 pass with none and 5.0 fails even with pack 4. Uninstalling comes before the
// language check, so on English Windows the question appears instead of the refusal. A refusal
// exits with 1603, a "no" with 1602 and a "yes" with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormCreateTest,
    ::testing::Values(
        StartCase{"XpSp2", "5.1", "2", "1042", {}, "", true, kXpRefusal, 1603},
        StartCase{"XpSp3", "5.1", "3", "1042", {}, "", false, "", 0},
        StartCase{"Windows2000", "5.0", "4", "1042", {}, "", true, kXpRefusal, 1603},
        StartCase{"Server2003NoServicePack", "5.2", "0", "1042", {}, "", false, "", 0},
        StartCase{"VistaNoServicePack", "6.0", "0", "1042", {}, "", false, "", 0},
        StartCase{"English", "10.0", "0", "1033", {}, "", true, kEnglishRefusal, 1603},
        StartCase{"UninstallInCapitalsAnsweredNo", "10.0", "0", "1042", {"/UNINSTALL", "D:\\POS"}, "answer no", true,
                  kUninstallQuestion, 1602},
        StartCase{"UninstallOnEnglishAsksFirst", "10.0", "0", "1033", {"/uninstall", "D:\\POS"}, "answer yes", true,
                  kUninstallQuestion, 0},
        StartCase{"PackageFolderArgument", "10.0", "0", "1042", {"D:\\Setup"}, "", false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two setups on one PC: the second refuses before it changes anything, with the window or without, and
// the lock goes with the first run's end.
TEST(FormCreate, ASecondSetupWhileOneRunsRefusesAndChangesNothing) {
    SimPc pc;
    pc.WriteFile("D:\\store.ini", "[Setup]\r\nPOS=yes\r\n");
    pc.Form().Start();
    ASSERT_FALSE(pc.Form().Terminated);
    // The second platform is built from the PC's folder, so the first run's state is written there
    // while its form is still alive and holds the lock.
    ASSERT_TRUE(pc.Os().Save());
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "with the window");
        const std::vector<std::string> args = {"/silent", "/answers", "D:\\store.ini"};
        sim::SimPlatform second(pc.Folder(), "", unattended ? &args : nullptr);
        TSetupMainForm form(second);
        form.FormCreate();
        EXPECT_TRUE(form.Terminated);
        // 1618 is Windows Installer's code for another installation already in progress, so a
        // deployment tool can tell this from a failure and try again later.
        EXPECT_EQ(form.ExitCode(), 1618);
        bool told = false;
        for (const std::string& line : second.GetJournal().Lines()) {
            told = told || line.find("설치 프로그램이 이미 실행 중입니다.") != std::string::npos;
            // rfind with position 0 matches only at the start of the line, so this checks that the
            // second setup started no program.
            EXPECT_EQ(line.rfind("program ", 0), std::string::npos) << line;
        }
        EXPECT_TRUE(told || unattended) << "the dealer is told";
    }
    pc.Form().FormDestroy();
    sim::SimPlatform third(pc.Folder());
    TSetupMainForm next(third);
    next.FormCreate();
    EXPECT_FALSE(next.Terminated) << "the first run's end gave the lock up";
}

TEST(FormCreate, FillsFoldersVersionAndUninstallState) {
    SimPc pc;
    pc.Fact("Program", "Path", "C:\\Setup\\TalvonaSetup.exe")
        .Fact("FileVersions", "C:\\Setup\\TalvonaSetup.exe", "2025.3.14.1")
        .Args({"/uninstall", "D:\\POS"})
        .Script("answer no");
    TSetupMainForm& form = pc.Form();
    form.FormCreate();
    // The month is padded to two digits: 2025.3.14.1 is shown as 2025.03.14.1.
    EXPECT_EQ(form.VersionLabel.Caption, "2025.03.14.1");
    EXPECT_EQ(form.WindowsFolder, "C:\\Windows\\");
    EXPECT_EQ(form.SystemFolder, "C:\\Windows\\SysWOW64\\");
    EXPECT_EQ(form.ProgramFilesFolder, "C:\\Program Files (x86)\\");
    EXPECT_EQ(form.WindowsMajorVersion, 10);
    EXPECT_TRUE(form.Windows64bit);
    EXPECT_TRUE(form.UninstallMode);
    // The argument had no trailing backslash; the form's folder fields all end in one.
    EXPECT_EQ(form.UninstallFolder, "D:\\POS\\");
    EXPECT_FALSE(pc.Exists("D:\\POS")) << "nothing is logged while the install folder is empty";
}

struct UninstallFolderCase {
    const char* folder;
    const char* box;  // the text of the one box shown
};

class UninstallFolderTest : public ::testing::TestWithParam<UninstallFolderCase> {};

const char* kNoFolder = "젠트라 벨모라 설치 폴더를 지정하지 않아 설치를 제거할 수 없습니다.";
const char* kSystemFolder = "젠트라 벨모라 프로그램이 시스템 폴더에 설치되어 있어 제거할 수 없습니다.";

TEST_P(UninstallFolderTest, IsRefusedBeforeTheQuestionUnlessItMayBeRemoved) {
    const UninstallFolderCase& c = GetParam();
    SimPc pc;
    // Answering "no" ends the permitted folders at the question with nothing removed, so every
    // case terminates with exactly one box and the cases differ only in its text.
    pc.Args({"/uninstall", c.folder}).Script("answer no");
    for (const char* folder : {"D:\\POS", "C:\\Windows\\POS", "C:\\Program Files (x86)\\Talvona\\ZentraVelmora"}) {
        pc.WriteFile(std::string(folder) + "\\VelmoraPOS.exe");
    }
    pc.MakeDir("D:\\Shop");
    pc.Form().FormCreate();
    EXPECT_TRUE(pc.Form().Terminated);
    std::vector<std::string> boxes;
    for (const std::string& line : pc.Journal()) {
        if (line.rfind("box ", 0) == 0) boxes.push_back(line);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UninstallFolderTest,
    ::testing::Values(UninstallFolderCase{"", kNoFolder}, UninstallFolderCase{"D:\\Missing\\", kNoFolder},
                      UninstallFolderCase{"POS", kNoFolder}, UninstallFolderCase{"C:\\", kSystemFolder},
                      UninstallFolderCase{"D:\\", kSystemFolder}, UninstallFolderCase{"C:/Windows/", kSystemFolder},
                      UninstallFolderCase{"C:\\.\\Windows\\", kSystemFolder},
                      UninstallFolderCase{"C:\\Windows\\POS\\", kUninstallQuestion},
                      UninstallFolderCase{"D:\\Shop\\", kNoFolder},
                      UninstallFolderCase{"C:\\Program Files (x86)\\", kSystemFolder},
                      UninstallFolderCase{"C:\\Program Files (x86)\\Talvona\\", kSystemFolder},
                      UninstallFolderCase{"C:\\Program Files (x86)\\Talvona\\ZentraVelmora\\", kUninstallQuestion},
                      UninstallFolderCase{"D:\\POS\\", kUninstallQuestion}));

TEST(FormCreate, AMissingOrBadUpdateServerAddressStopsTheStartNamingTheSetting) {
    for (const char* settings : {"", "[Settings]\r\nUpdateBaseUrl=updates.example:84\r\n"}) {
        SimPc pc;
        pc.WithoutSettings();
        if (*settings) pc.WriteFile("C:\\Setup\\TalvonaSetup.settings", settings);
        pc.Form().FormCreate();
        EXPECT_TRUE(pc.Form().Terminated) << settings;
        const std::vector<std::string> journal = pc.Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_NE(journal[0].find("UpdateBaseUrl"), std::string::npos) << journal[0];
        // The journal doubles each backslash, so four in the source match the two written there.
        EXPECT_NE(journal[0].find("C:\\\\Setup\\\\TalvonaSetup.settings"), std::string::npos) << journal[0];
    }
}

// A key setting that is no usable public key is the settings file's fault: the start says so, instead of
// every download later blaming the server.
TEST(FormCreate, AnUpdateKeyThatIsNoPublicKeyStopsTheStartNamingTheFileAndTheSetting) {
    struct Case {
        const char* name;
        const char* key;
        const char* why;  // "" when the start goes on
    };
    const Case cases[] = {
        {"rsa key",
         "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAs5FOCa+EjayKiukS5dg4FOpzq+QdpkOB3tzp8zAxyiROqJAWd1HWDmAZyxTZWWndw2uO9oTp"
         "7hx/HY9BQ2A5O3KOXDPlhFMqRnRd6avXDQ6oz/A60dRnaOlbj2AwfKNXu9V5KsnD2LOSK/n96J47NQbYiHu4RduEA9LKqdbUJbP0M3BKBOcqjdOg6BAn"
         "rbmNMDa1UHYRsNPwIDLo9K8eWHIsJSIBMHQGHWiWuTkK9GbUC17aDU6vUaZsSms6O3fDZPSgWN6Nth6s5SJd1/6fv/aB5a2fiuwLWd8nHb5L5BVxIu70"
         "sWDrnRZBqY3vqKhebfnBJ9lS5tGO69JS/gYGIwIDAQAB",
         ""},
        {"no base64", "not a key!", "base64로 적은 공개 키가 아닙니다"},
        {"base64 of a text", "aGVsbG8gd29ybGQh", "공개 키(DER SubjectPublicKeyInfo)가 아닙니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPc pc;
        pc.WithoutSettings();
        // The address is well formed, so only the key can stop the start.
        pc.WriteFile("C:\\Setup\\TalvonaSetup.settings",
                     std::string("[Settings]\r\nUpdateBaseUrl=http://127.0.0.1:9\r\nUpdatePublicKey=") + c.key + "\r\n");
        pc.Form().FormCreate();
        EXPECT_EQ(*c.why != 0, pc.Form().Terminated);
        const std::vector<std::string> boxes = pc.JournalLines("box");
        ASSERT_EQ(*c.why ? 1u : 0u, boxes.size());
        if (*c.why) {
            EXPECT_NE(boxes[0].find(c.why), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find("UpdatePublicKey"), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find("C:\\\\Setup\\\\TalvonaSetup.settings"), std::string::npos) << boxes[0];
        }
    }
}

TEST(FormCreate, TheUninstallEntrysCommandLineSplitsBackIntoItsFolder) {
    SimPc pc;
    // The raw command line is set here instead of a ready list, so that the splitting itself is
    // tested. Under the usual Windows rules the \" after Shop is an escaped quote, and the folder
    // would swallow the rest of the line; here it must close the argument and leave D:\POS Shop\.
    pc.Fact("Program", "Arguments", "/uninstall \"D:\\POS Shop\\\" ZentraVelmora").Script("answer no");
    pc.MakeDir("D:\\POS Shop");
    pc.Form().FormCreate();
    EXPECT_TRUE(pc.Form().UninstallMode);
    EXPECT_EQ(pc.Form().UninstallFolder, "D:\\POS Shop\\");
}

}  // namespace
}  // namespace talvona
