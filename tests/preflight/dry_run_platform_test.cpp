// The dry run's overlay: what the run writes is what it reads back, the PC itself never changes, and a
// package is not fetched.
#include <gtest/gtest.h>

#include "preflight/collecting_platform.h"
#include "preflight/dry_run_platform.h"
#include "preflight/preflight_report.h"
#include "preflight/preflight_run.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

// Gives each test a PC with a small shop folder and a registry key, and a dry run laid over it.
// Writes go to Dry(), while pc_ is asked directly to show that the PC kept its own state. pc_ is
// declared first and so destroyed last, which keeps the platform alive as long as the overlay
// built on it.
class DryRun : public ::testing::Test {
protected:
    void SetUp() override {
        pc_.WriteFile("D:\\Shop\\Config.ini", "[Store]\r\nName=A\r\n");
        pc_.WriteFile("D:\\Shop\\Old\\a.txt", "a");
        // Under WOW6432Node the key is what the 32-bit setup sees as SOFTWARE\Shop. The path is
        // escaped twice, once for C++ and once for the .reg format, and the value read back is
        // D:\Shop\.
        pc_.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Shop]\n\"Path\"=\"D:\\\\Shop\\\\\"\n");
    }
    DryRunPlatform& Dry() {
        // The overlay is made on first use, so a test can still add files to the PC before its
        // first call to Dry().
        if (!dry_) dry_ = std::make_unique<DryRunPlatform>(pc_.Os(), "\"C:\\Setup\\TalvonaSetup.exe\" /silent", "");
        return *dry_;
    }
    testing::SimPc pc_;
    std::unique_ptr<DryRunPlatform> dry_;
};

TEST_F(DryRun, WrittenFilesAreReadBackAndThePcKeepsItsOwn) {
    ASSERT_TRUE(Dry().CreateDirectory("D:\\Shop\\New"));
    ASSERT_TRUE(Dry().WriteFileBytes("D:\\Shop\\New\\b.txt", "b"));
    ASSERT_TRUE(Dry().MoveFile("D:\\Shop\\Config.ini", "D:\\Shop\\_config_.bak", true));
    // Names are matched without regard to case, as on Windows.
    EXPECT_EQ(Dry().ReadFileBytes("d:\\shop\\new\\B.TXT"), "b");
    EXPECT_FALSE(Dry().FileExists("D:\\Shop\\Config.ini"));
    EXPECT_EQ(Dry().ReadFileBytes("D:\\Shop\\_config_.bak"), "[Store]\r\nName=A\r\n");
    std::vector<std::string> names;
    for (const FileEntry& e : Dry().FindFiles("D:\\Shop\\*.*")) names.push_back(e.name);
    // Comparing whole vectors fixes the order too: Old, the PC's own folder, comes before the two
    // entries that exist only in the overlay. Config.ini is gone from the listing although the PC
    // still has it.
    EXPECT_EQ(names, (std::vector<std::string>{"Old", "_config_.bak", "New"}));

    EXPECT_TRUE(pc_.Exists("D:\\Shop\\Config.ini"));
    EXPECT_FALSE(pc_.Exists("D:\\Shop\\New"));
    const std::vector<PredictedFile> changes = Dry().FileChanges();
    // The move counts twice, as a file placed and a file removed, and b.txt is the third change.
    // The list is not in order of writing, for b.txt was written first; the order fits paths
    // compared in lower case, where _ (0x5F) sorts before c (0x63). The new folder is reported by
    // FoldersCreated() instead.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].path, "D:\\Shop\\_config_.bak");
    EXPECT_EQ(changes[0].change, PredictedFile::Change::Placed);
    EXPECT_EQ(changes[1].path, "D:\\Shop\\Config.ini");
    EXPECT_EQ(changes[1].change, PredictedFile::Change::Removed);
    EXPECT_EQ(Dry().FoldersCreated(), std::vector<std::string>{"D:\\Shop\\New"});
}

// The default answers a preflight gives itself are read by the run but are no change it would make; a
// file the run then writes in their place is.
// The report names a key as regedit shows it on the PC: on 64-bit Windows the 32-bit setup's own view of
// HKLM\SOFTWARE is SOFTWARE\WOW6432Node, and what it writes in the 64-bit view is the plain path.
TEST(PreflightRegistryNames, AsRegeditShowsThemOnThatPc) {
    const struct {
        RegKey key;
        bool softwareRedirected;
        const char* shown;
    } cases[] = {
        {{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora"},
        {{RegRoot::LocalMachine, "Software\\KIS"}, true, "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\KIS"},
        {{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, false, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvona\\Velmora"},
        {{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", RegView::Native64}, true,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
        {{RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Shop"}, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Shop"},
        {{RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"}, true,
         "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"},
        {{RegRoot::CurrentUser, "Software\\Talvona"}, true, "HKEY_CURRENT_USER\\Software\\Talvona"},
        {{RegRoot::LocalMachine, "SOFTWAREX\\Y"}, true, "HKEY_LOCAL_MACHINE\\SOFTWAREX\\Y"},
    };
    // WOW6432Node is put in only for HKEY_LOCAL_MACHINE, in the setup's normal view and on a PC
    // that redirects, and never a second time. SOFTWARE is matched in any case but as a whole path
    // part, so SOFTWAREX\Y stays as it is, and the key's own spelling is kept.
    for (const auto& c : cases) EXPECT_EQ(RegKeyName(c.key, c.softwareRedirected), c.shown) << c.key.path;
}

TEST_F(DryRun, ASuppliedFileIsReadButNotPredicted) {
    Dry().AddVirtualFile("D:\\Shop\\answers.ini", "[Setup]\r\n");
    EXPECT_EQ(Dry().ReadFileBytes("D:\\Shop\\answers.ini"), "[Setup]\r\n");
    EXPECT_TRUE(Dry().FileChanges().empty());
    // Writing to the same path turns the supplied file into a predicted change, which is then
    // listed once.
    ASSERT_TRUE(Dry().WriteFileBytes("D:\\Shop\\answers.ini", "[Setup]\r\nPOS=yes\r\n"));
    ASSERT_EQ(Dry().FileChanges().size(), 1u);
    EXPECT_FALSE(pc_.Exists("D:\\Shop\\answers.ini"));
}

TEST_F(DryRun, WritesNeedTheirFolderAsOnWindows) {
    EXPECT_FALSE(Dry().WriteFileBytes("D:\\Missing\\x.txt", "x"));
    EXPECT_EQ(Dry().LastError(), winerr::PathNotFound);
    // Old exists only on the PC, so the overlay has to look there before it lets a folder be made.
    EXPECT_FALSE(Dry().CreateDirectory("D:\\Shop\\Old"));
    EXPECT_EQ(Dry().LastError(), winerr::AlreadyExists);
}

TEST_F(DryRun, ARemovedTreeIsGoneWithEverythingInIt) {
    EXPECT_EQ(Dry().ShellDelete("D:\\Shop\\Old"), 0);
    EXPECT_FALSE(Dry().DirectoryExists("D:\\Shop\\Old"));
    EXPECT_FALSE(Dry().FileExists("D:\\Shop\\Old\\a.txt"));
    EXPECT_TRUE(Dry().FindFiles("D:\\Shop\\Old\\*.*").empty());
    // A removed tree is reported by its top folder.
    EXPECT_EQ(Dry().FoldersRemoved(), std::vector<std::string>{"D:\\Shop\\Old"});
    EXPECT_TRUE(pc_.Exists("D:\\Shop\\Old\\a.txt"));
}

TEST_F(DryRun, RegistryChangesAreSeenByLaterReadsOnly) {
    const RegKey shop{RegRoot::LocalMachine, "SOFTWARE\\Shop", RegView::Normal};
    const RegKey sub{RegRoot::LocalMachine, "SOFTWARE\\Shop\\Sub\\Deeper", RegView::Normal};
    // Creating Deeper also creates the missing Sub above it, which makes two new keys below; Shop
    // was there already and is not counted.
    ASSERT_TRUE(Dry().CreateKey(sub));
    ASSERT_TRUE(Dry().WriteValue(sub, "N", RegValue::Dword(7)));
    ASSERT_TRUE(Dry().WriteValue(shop, "Path", RegValue::String("E:\\Shop\\")));
    EXPECT_EQ(Dry().ReadValue(sub, "N")->number, 7u);
    EXPECT_EQ(Dry().SubKeys(shop), std::vector<std::string>{"Sub"});
    EXPECT_EQ(pc_.Os().ReadValue(shop, "Path")->text, "D:\\Shop\\");
    EXPECT_FALSE(pc_.Os().KeyExists(sub));

    const std::vector<PredictedValue> values = Dry().ValueChanges();
    // One is the new N, the other is Path, which replaces the PC's own value.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(Dry().KeysCreated().size(), 2u);

    // A removed key takes its values and subkeys with it; made again, it starts empty.
    ASSERT_TRUE(Dry().DeleteKey(shop));
    EXPECT_FALSE(Dry().KeyExists(sub));
    ASSERT_TRUE(Dry().CreateKey(shop));
    EXPECT_FALSE(Dry().ReadValue(shop, "Path"));
    EXPECT_TRUE(Dry().ValueNames(shop).empty());
    EXPECT_EQ(Dry().KeysRemoved().size(), 0u);  // the key is there again
    // Changes are measured against the PC, not listed as a history. N was never on the PC, so
    // losing it again leaves nothing to report. Path was there and is now missing, so it remains
    // as a change whose after is empty.
    ASSERT_EQ(Dry().ValueChanges().size(), 1u);
    EXPECT_FALSE(Dry().ValueChanges()[0].after);
}

TEST_F(DryRun, ProgramsAndRestartsAreNotedNotDone) {
    const std::optional<ProcessHandle> process = Dry().ShellOpen("C:\\Windows\\System32\\msiexec.exe", "/i x.msi", false, "");
    // A handle comes back although nothing was started. Waiting on it succeeds and the exit code
    // is 0, so the run goes on as it would after a successful install.
    ASSERT_TRUE(process);
    EXPECT_TRUE(Dry().WaitForProcess(*process, 1000));
    EXPECT_EQ(Dry().ProcessExitCode(*process), 0u);
    EXPECT_TRUE(Dry().RequestRestart());
    Dry().RegisterComLibrary("D:\\Shop\\x.ocx");
    EXPECT_TRUE(Dry().RestartPredicted());
    // Three requests leave two actions; the restart is asked about through RestartPredicted().
    ASSERT_EQ(Dry().Actions().size(), 2u);
    EXPECT_EQ(Dry().Actions()[0].detail, "/i x.msi");
    EXPECT_FALSE(Dry().Actions()[0].shown);
    EXPECT_TRUE(pc_.JournalLines("program").empty());
    EXPECT_TRUE(pc_.JournalLines("restart").empty());
    EXPECT_TRUE(pc_.JournalLines("register").empty());
}

TEST_F(DryRun, APackageIsAnnouncedNotFetched) {
    pc_.WriteFile("D:\\Server\\Setup\\Big.7z", std::string(5000, 'x'));
    // The server hands out a folder that lies within the simulated D: drive, so the file written
    // above is what the URL below reaches.
    testing::UpdateServer server(pc_.Folder() + "/D/Server");
    ASSERT_TRUE(Dry().WriteFileBytes("D:\\Shop\\keep.txt", ""));
    const HttpResponse get = Dry().HttpGet(server.BaseUrl() + "/Setup/Big.7z", {}, "D:\\Shop\\Big.7z", {});
    EXPECT_TRUE(get.Ok()) << get.error;
    // The full size is reported as received although nothing reaches the PC's disk, so code that
    // compares sizes after a download carries on.
    EXPECT_EQ(get.received, 5000);
    EXPECT_TRUE(Dry().FileExists("D:\\Shop\\Big.7z"));
    EXPECT_FALSE(pc_.Exists("D:\\Shop\\Big.7z"));
    const std::vector<PredictedFile> changes = Dry().FileChanges();
    ASSERT_EQ(changes.size(), 2u);
    // Big.7z comes first although keep.txt was written before it. Its size is known from the
    // server, but its content is not.
    EXPECT_EQ(changes[0].size, 5000);
    EXPECT_FALSE(changes[0].contentKnown);
    // Its archive listing is empty: the content is not known before the download.
    const std::optional<std::string> listing = Dry().RunForOutput("D:\\Shop\\7za.exe", "l -slt \"D:\\Shop\\Big.7z\"");
    ASSERT_TRUE(listing);
    // Found at 0 means that the listing opens with the archive's own path. The next search starts
    // at 1 to skip that one, since any further "Path = " would be an entry of the archive. No
    // 7za.exe was ever put on this PC, so the listing is made without one.
    EXPECT_EQ(listing->find("Path = D:\\Shop\\Big.7z\r\n"), 0u);
    EXPECT_EQ(listing->find("Path = ", 1), std::string::npos);

    // The listing is a program the run starts, in the report's programs; with the maker's key set, the
    // report says that the packages are taken to be those of the signed list.
    const std::string signedNote = "제작사의 서명된 목록(TalvonaSetup.sha256)이 적은 그대로라고 보았습니다";
    PreflightFacts facts;
    const std::string unsignedReport = ComposePreflightReport(facts, Dry());
    EXPECT_NE(unsignedReport.find("D:\\Shop\\7za.exe l -slt \"D:\\Shop\\Big.7z\" (숨김)"), std::string::npos) << unsignedReport;
    EXPECT_EQ(unsignedReport.find(signedNote), std::string::npos);
    facts.signedTree = true;
    // The report is composed again from the same dry run with only signedTree changed, so the note
    // can depend on nothing else.
    EXPECT_NE(ComposePreflightReport(facts, Dry()).find(signedNote), std::string::npos);
}

struct SwitchCase {
    // Goes into the test's name, where GoogleTest accepts only letters, digits and underscores,
    // and has to be unique in the table.
    const char* name;
    std::vector<std::string> args;
    const char* answers;
    const char* report;
    bool refused;
};

class PreflightSwitchesTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(PreflightSwitchesTable, ReadsOnlyItsOwnSwitches) {
    const SwitchCase& c = GetParam();
    const PreflightSwitches s = ReadPreflightSwitches(c.args);
    EXPECT_EQ(!s.error.empty(), c.refused) << s.error;
    // For refused rows only the error counts. Their answers and report columns are left empty and
    // are not compared.
    if (!c.refused) {
        EXPECT_TRUE(s.preflight);
        EXPECT_EQ(s.answerFile, c.answers);
        EXPECT_EQ(s.reportFile, c.report);
    }
}

// Switches are recognised in any case and their paths are kept as typed, network paths included. A
// relative path is refused, and so is a switch standing where a path belongs: /answers followed by
// /report must not take "/report" as its file. /silent and /uninstall are refused beside
// /preflight.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreflightSwitchesTable,
    ::testing::Values(SwitchCase{"Alone", {"/preflight"}, "", "", false},
                      SwitchCase{"AnswersAndReport", {"/PREFLIGHT", "/answers", "D:\\a.ini", "/Report", "\\\\srv\\r\\a.txt"}, "D:\\a.ini", "\\\\srv\\r\\a.txt", false},
                      SwitchCase{"RelativeAnswers", {"/preflight", "/answers", "a.ini"}, "", "", true},
                      SwitchCase{"ReportWithoutPath", {"/preflight", "/report"}, "", "", true},
                      SwitchCase{"AnswersFollowedBySwitch", {"/preflight", "/answers", "/report", "D:\\r.txt"}, "", "", true},
                      SwitchCase{"Silent", {"/preflight", "/silent"}, "", "", true},
                      SwitchCase{"Uninstall", {"/preflight", "/uninstall", "D:\\POS\\"}, "", "", true}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(PreflightReportPlace, BesideTheAnswerFileElseInTemp) {
    // The answer file's extension gives way to _preflight.txt, and the space in its name stays.
    // The temp folder matters only when there is no answer file.
    EXPECT_EQ(DefaultReportFile("D:\\rollout\\store 17.ini", "C:\\Temp"), "D:\\rollout\\store 17_preflight.txt");
    EXPECT_EQ(DefaultReportFile("", "C:\\Users\\pos\\AppData\\Local\\Temp"),
              "C:\\Users\\pos\\AppData\\Local\\Temp\\TalvonaSetup_preflight.txt");
}

}  // namespace
}  // namespace talvona

namespace talvona {
namespace {

struct ContentCase {
    const char* path;
    size_t size;
    bool kept;
};

// Which files a collection carries with their bytes: the setup's own small text files, never the store's.
TEST(CollectableContent, KeepsOnlyTheSetupsSmallTextFiles) {
    // The extension alone does not decide: store.ini is kept while Config.ini is not, at a similar
    // size. TXT counts like txt. The last row has a name that would pass but is 307200 bytes long,
    // so its size alone rules it out.
    const ContentCase cases[] = {
        {"D:\\rollout\\store.ini", 200, true},
        {"C:\\Windows\\SysWOW64\\VelmoraVANList.ini", 500, true},
        {"C:\\Setup\\readme.TXT", 10, true},
        {"D:\\POS\\Config.ini", 100, false},
        {"D:\\POS\\_config_.bak", 100, false},
        {"C:\\Setup\\TalvonaSetup.settings", 80, false},
        {"D:\\POS\\Data\\store.mdf", 100, false},
        {"D:\\POS\\VelmoraPOS.exe", 100, false},
        {"D:\\rollout\\huge.ini", 300 * 1024, false},
    };
    for (const ContentCase& c : cases) EXPECT_EQ(CollectableContent(c.path, c.size), c.kept) << c.path;
}

}  // namespace
}  // namespace talvona
