/*
 * Runs the setup form's program-file step on a simulated PC against a test update server. A test
 * publishes a manifest and product files, ticks the program options and either calls
 * InstallProgram directly or presses the setup button, which drives the whole run. It then reads
 * the result back from the PC's files, its journal of boxes and registrations, and the setup log.
 * Facts about folders and drives are given before the form is started, and the update address and
 * install folder are set after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "install/program_files.h"
#include "platform/sim/codepage.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

// Ends in a backslash, so tests add a file name to it directly.
constexpr const char* kFolder = "D:\\POS\\";
// Content for the files a test expects to see registered; the failing registration further down
// uses a variant of this line.
constexpr const char* kLibrary = "#!talvona-com\n";

class InstallProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Given before the first f(), which brings up the form. The derived fixtures give their
        // drive facts before calling this SetUp for the same reason.
        pc.Fact("Folders", "Temp", "C:\\Temp");
        f().Start();
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().SetupFolderEdit.Text = kFolder;
    }
    TSetupMainForm& f() { return pc.Form(); }
    // The manifest is served in code page 949, not in the UTF-8 of these sources.
    void Manifest(const std::string& text) { server.PutProduct("TalvonaSetup.ini", Cp949(text)); }
    std::string Cp949(const std::string& text) { return testing::Cp949(text); }
    std::vector<std::string> Boxes() { return pc.JournalLines("box"); }
    std::vector<std::string> Journal(const std::string& kind) {
        std::vector<std::string> lines;
        for (const std::string& line : pc.Journal()) {
            // The blank after the kind keeps a longer kind that merely begins with the same
            // letters out of the result.
            if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    // GoogleTest builds a new fixture object for each test, so no test sees another one's PC or
    // server object.
    SimPc pc;
    UpdateServer server{""};
};

// The install folder's drive has room for less than the program files: refused before the first copy,
// with the drive and the room still needed.
class InstallProgramRoomTest : public InstallProgramTest {
protected:
    void SetUp() override {
        // The drive fact comes before the base SetUp, because that one starts the form.
        pc.Fact("Drives", "D", "fixed 1048576");  // 1 MiB free
        InstallProgramTest::SetUp();
    }
};

TEST_F(InstallProgramRoomTest, ADriveWithoutRoomForTheFilesIsRefusedBeforeTheFirstCopy) {
    // D: needs 1 MiB + 2 MiB = 3 MiB and has 1 MiB free, hence the 2MB in the message. The SYS
    // entry goes to the system folder on C: and does not count on D:.
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\nbig.dll=APP\r\nsys.dll=SYS\r\n");
    server.PutProduct("VelmoraPOS.exe", std::string(1 << 20, 'p'));
    server.PutProduct("big.dll", std::string(2 << 20, 'b'));
    server.PutProduct("sys.dll", "s");
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_FALSE(f().InstallProgram());
    for (const char* file : {"VelmoraPOS.exe", "big.dll"}) EXPECT_FALSE(pc.Exists(std::string(kFolder) + file)) << file;
    // The file bound for C: would have fitted, yet it is held back too: a shortage on one drive
    // stops the copies to all of them.
    EXPECT_FALSE(pc.Exists("C:\\Windows\\SysWOW64\\sys.dll")) << "nothing is copied anywhere";
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find("text=\"D:드라이브 용량이 부족합니다(2MB 부족).\""), std::string::npos) << Boxes().back();
}

// A file the run replaces is first copied aside into the install record's home, under the all-users
// application data folder on C:: its room counts there.
class InstallProgramAsideRoomTest : public InstallProgramTest {
protected:
    void SetUp() override {
        // Set before the base SetUp starts the form, as in the fixture for D:.
        pc.Fact("Drives", "C", "fixed 1048576");  // 1 MiB free
        InstallProgramTest::SetUp();
    }
};

TEST_F(InstallProgramAsideRoomTest, TheAsideCopyOfAReplacedFileCountsOnTheRecordsDrive) {
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\nsys.dll=SYS\r\n");
    // The new files come to 512 KiB and 3 bytes, less than the 1 MiB free on C:. Only the copy of
    // the old 1 MiB sys.dll can make that drive short.
    server.PutProduct("VelmoraPOS.exe", std::string(512 << 10, 'p'));
    server.PutProduct("sys.dll", "new");
    pc.WriteFile("C:\\Windows\\SysWOW64\\sys.dll", std::string(1 << 20, 'o'));  // 1 MiB to copy aside
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_FALSE(f().InstallProgram());
    // The old file must still be whole, since the refusal comes before anything is replaced.
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\SysWOW64\\sys.dll"), std::string(1 << 20, 'o'));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find("text=\"C:드라이브 용량이 부족합니다("), std::string::npos) << Boxes().back();
}

// The install button finds the shortage before the run changes anything, from the lengths the update
// server announces: no install folder, no uninstall entry, no setup copy, no record, nothing downloaded
// but the manifest.
void ExpectRefusedBeforeTheFirstChange(InstallProgramTest& test, SimPc& pc, UpdateServer& server,
                                       const std::string& manifest, const std::string& message) {
    // Both callers share these products. A product counts only when the caller's manifest names
    // it, so big.dll plays no part in the aside case and sys.dll none in the case of D:.
    server.PutProduct("VelmoraPOS.exe", std::string(1 << 20, 'p'));
    server.PutProduct("big.dll", std::string(2 << 20, 'b'));
    server.PutProduct("sys.dll", "new");
    pc.WriteFile("C:\\Windows\\SysWOW64\\sys.dll", std::string(1 << 20, 'o'));
    const RegKey uninstallEntry{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"};
    server.PutProduct("TalvonaSetup.ini", testing::Cp949(manifest));
    TSetupMainForm& f = pc.Form();
    f.ProgramPosCheckBox.SetChecked(true);
    f.SetupFolderEdit.Text = kFolder;
    // Goes through the button and not InstallProgram, because the folder, the uninstall entry, the
    // setup copy and the record checked below belong to the whole run.
    f.SetupButtonClick();
    const std::vector<std::string> boxes = pc.JournalLines("box");
    // Leaves this helper before back() is called on an empty list.
    ASSERT_FALSE(boxes.empty());
    // The whole line is compared, so the kind, the title and the answer are fixed along with the
    // message.
    EXPECT_EQ(boxes.back(), "box kind=error title=\"Talvona ZentraVelmora Setup\" text=\"" + message + "\" answer=ok");
    EXPECT_FALSE(pc.Exists(kFolder)) << "the install folder is not made";
    EXPECT_FALSE(pc.Os().KeyExists(uninstallEntry));
    EXPECT_FALSE(pc.Exists("C:\\Windows\\TalvonaSetup.exe"));
    EXPECT_FALSE(pc.Exists("C:\\ProgramData\\TalvonaSetup")) << "no record";
    EXPECT_FALSE(pc.Exists(f.SourceFolder + "VelmoraPOS.exe")) << "told from the HEADs, before any download";
    EXPECT_EQ(pc.SetupLog(kFolder).find("설치 전 상태로"), std::string::npos) << "nothing to put back";
    EXPECT_TRUE(f.CloseButton.Enabled) << "the window is idle again";
    EXPECT_EQ(f.Outcome, TSetupMainForm::RunOutcome::Failed);
    (void)test;
}

TEST_F(InstallProgramRoomTest, TheInstallButtonRefusesAShortOfTheFilesBeforeTheFirstChange) {
    // The DLL category is a folder below the install folder, so both files count on D:: 3 MiB
    // needed, 1 MiB free, 2MB short.
    ExpectRefusedBeforeTheFirstChange(*this, pc, server, "[POS]\r\nVelmoraPOS.exe=APP\r\nbig.dll=DLL\r\n",
                                      "D:드라이브 용량이 부족합니다(2MB 부족).");
}

TEST_F(InstallProgramAsideRoomTest, TheInstallButtonRefusesAShortOfTheAsideCopiesBeforeTheFirstChange) {
    // VelmoraPOS.exe goes to D:, whose room this fixture does not limit, so the box has to name
    // C:.
    ExpectRefusedBeforeTheFirstChange(*this, pc, server, "[POS]\r\nVelmoraPOS.exe=APP\r\nsys.dll=SYS\r\n",
                                      "C:드라이브 용량이 부족합니다(1MB 부족).");
}

TEST_F(InstallProgramTest, PutsEachFileIntoTheFolderOfItsCategory) {
    // Categories are matched without regard to case ("pop", "dOwNlOaD"), and an unknown one such
    // as SOMETHING means the install folder. The first folder of an entry is dropped from its
    // target: sub/Demon.exe ends up as Demon.exe.
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\nFORM/Receipt.frm=pop\r\nsub/Demon.exe=\r\n"
             "[BACK]\r\nVelmora.exe=APP\r\n"
             "[COMMON]\r\nmidas.dll=DLL\r\nupdate.zip=dOwNlOaD\r\nodd.txt=SOMETHING\r\nCHART.OCX=APP\r\nold.ocx.bak=APP\r\n"
             "font.dat=WIN\r\nmanual.chm=APP\r\n");
    for (const char* name : {"VelmoraPOS.exe", "FORM/Receipt.frm", "sub/Demon.exe", "Velmora.exe", "midas.dll", "update.zip",
                             "odd.txt", "manual.chm", "font.dat"}) {
        // Each product holds its own name, so reading a target back shows which entry landed
        // there.
        server.PutProduct(name, name);
    }
    // These two names contain ".ocx", one in capitals and one not at the end, and both are
    // expected to be registered.
    server.PutProduct("CHART.OCX", kLibrary);
    server.PutProduct("old.ocx.bak", kLibrary);
    f().ProgramPosCheckBox.SetChecked(true);
    f().ProgramBackCheckBox.SetChecked(true);
    ASSERT_TRUE(f().InstallProgram());
    const std::string d = kFolder;
    EXPECT_EQ(pc.ReadFile(d + "VelmoraPOS.exe"), "VelmoraPOS.exe");
    EXPECT_EQ(pc.ReadFile(d + "POP\\FORM\\Receipt.frm"), "FORM/Receipt.frm");
    EXPECT_EQ(pc.ReadFile(d + "Demon.exe"), "sub/Demon.exe") << "an empty category is the install folder";
    EXPECT_TRUE(pc.Exists(d + "Velmora.exe"));
    EXPECT_TRUE(pc.Exists(d + "DLL\\midas.dll"));
    EXPECT_TRUE(pc.Exists(d + "Download\\update.zip"));
    EXPECT_TRUE(pc.Exists(d + "odd.txt"));
    EXPECT_TRUE(pc.Exists("C:\\Windows\\font.dat"));
    // The manual gets its Korean name after the copy. That works here because manual.chm is the
    // last entry; the test with sys.dll behind it shows the other case.
    EXPECT_EQ(pc.ReadFile(d + "매뉴얼.chm"), "manual.chm");
    const std::vector<std::string> registered = Journal("register");
    // The exact count also shows that midas.dll, a plain DLL, is not registered.
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_NE(registered[0].find("CHART.OCX"), std::string::npos);
    EXPECT_NE(registered[1].find("old.ocx.bak"), std::string::npos);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(InstallProgramTest, AnEntryWithASubPathIsPlacedBelowItsCategoryFolder) {
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\npkg/Reports/Daily.frm=POP\r\n");
    server.PutProduct("VelmoraPOS.exe", "pos");
    server.PutProduct("pkg/Reports/Daily.frm", "daily");
    f().ProgramPosCheckBox.SetChecked(true);
    ASSERT_TRUE(f().InstallProgram());
    // "pkg" is dropped as the first folder, "Reports" is kept below POP\FORM.
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "POP\\FORM\\Reports\\Daily.frm"), "daily");
}

TEST_F(InstallProgramTest, ARefusedEntryIsTheOneTheBoxNames) {
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\nx/../evil.dll=SYS\r\n");
    server.PutProduct("VelmoraPOS.exe", "pos");
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_FALSE(f().InstallProgram());
    ASSERT_FALSE(Boxes().empty());
    // The box gives the entry as the manifest writes it, sub path included.
    EXPECT_NE(Boxes().back().find("파일(x/../evil.dll)을 다운로드 하지 못해"), std::string::npos) << Boxes().back();
    // This entry comes first and can be fetched, but one refused entry keeps the whole list from
    // being placed.
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "VelmoraPOS.exe")) << "nothing is placed";
}

TEST_F(InstallProgramTest, TheLogTellsEachFileCopiedAndEachControlRegistered) {
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\nCHART.OCX=APP\r\n");
    server.PutProduct("VelmoraPOS.exe", "pos");
    server.PutProduct("CHART.OCX", kLibrary);
    f().ProgramPosCheckBox.SetChecked(true);
    ASSERT_TRUE(f().InstallProgram());
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("VelmoraPOS.exe -> D:\\POS\\VelmoraPOS.exe"), std::string::npos) << log;
    EXPECT_NE(log.find("등록: D:\\POS\\CHART.OCX"), std::string::npos) << log;
}

TEST_F(InstallProgramTest, TheBackOfficeAloneSkipsThePosSection) {
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\n[BACK]\r\nVelmora.exe=APP\r\n[COMMON]\r\ncommon.dll=APP\r\n");
    // VelmoraPOS.exe is not published, so a run that tried to fetch the POS section would fail.
    // The COMMON section is installed with the back office alone.
    server.PutProduct("Velmora.exe", "b");
    server.PutProduct("common.dll", "c");
    f().ProgramBackCheckBox.SetChecked(true);
    ASSERT_TRUE(f().InstallProgram());
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "Velmora.exe"));
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "VelmoraPOS.exe"));
}

TEST_F(InstallProgramTest, FailsWithTheDownloadMessage) {
    // The name in the parentheses tells how far the run came: the manifest itself, nothing when
    // the chosen sections list no file, or the entry that could not be fetched.
    const struct {
        const char* name;
        std::string manifest;  // empty: the server has no manifest
        const char* message;
    } cases[] = {
        {"no manifest", "", "젠트라 벨모라 파일(TalvonaSetup.ini)을 다운로드 하지 못해 설치를 진행할 수 없습니다."},
        {"empty sections", "[POS]\r\n[COMMON]\r\n", "젠트라 벨모라 파일()을 다운로드 하지 못해 설치를 진행할 수 없습니다."},
        {"missing file", "[POS]\r\nVelmoraPOS.exe=APP\r\nsub/missing.dll=DLL\r\n",
         "젠트라 벨모라 파일(sub/missing.dll)을 다운로드 하지 못해 설치를 진행할 수 없습니다."},
    };
    for (const auto& c : cases) {
        // Each case gets its own PC, as a failed run changes the options. The server is shared by
        // the cases.
        SimPc other;
        other.Form().Start();
        other.Form().Config.UpdateBaseUrl = server.BaseUrl();
        other.Form().SetupFolderEdit.Text = kFolder;
        // Clears the manifest of the case before, so the order of the cases does not matter;
        // remove() does nothing when the file is absent.
        std::filesystem::remove(server.Root() + "/FTP/Update/ZentraVelmora/Setup/TalvonaSetup.ini");
        if (!c.manifest.empty()) Manifest(c.manifest);
        server.PutProduct("VelmoraPOS.exe", "p");
        other.Form().ProgramPosCheckBox.SetChecked(true);
        other.Form().SQLEngineCheckBox.SetChecked(true);
        // With this at 1, the clean-up after a failure disables the engine box but leaves it
        // ticked, while the program box loses its tick.
        other.Form().MariaDBInstalled = 1;
        EXPECT_FALSE(other.Form().InstallProgram()) << c.name;
        ASSERT_FALSE(other.Journal().empty()) << c.name;
        // The message has to be the last journal line: the run does nothing journaled after
        // telling the failure.
        EXPECT_NE(other.Journal().back().find(c.message), std::string::npos) << c.name << ": " << other.Journal().back();
        EXPECT_FALSE(other.Form().ProgramPosCheckBox.Checked()) << c.name;
        EXPECT_FALSE(other.Form().SQLEngineCheckBox.Enabled) << c.name;
        EXPECT_TRUE(other.Form().SQLEngineCheckBox.Checked()) << c.name << ": the engine keeps its check mark";
    }
}

TEST_F(InstallProgramTest, AFailedCopyNamesTheFileAndCleansUpTheOptions) {
    Manifest("[POS]\r\nVelmoraPOS.exe=APP\r\n");
    server.PutProduct("VelmoraPOS.exe", "new");
    pc.WriteFile(std::string(kFolder) + "VelmoraPOS.exe", "running");
    // The target exists and is held open, so the download succeeds and the copy is what fails.
    pc.Os().SetFileInUse(std::string(kFolder) + "VelmoraPOS.exe", true);
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_FALSE(f().InstallProgram());
    const std::vector<std::string> boxes = Boxes();
    // Exactly two boxes: a question first, then the error. In the expected text "\\r" is a
    // backslash and an r, the way the journal writes a carriage return.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("kind=question"), std::string::npos);
    EXPECT_NE(boxes[1].find("젠트라 벨모라(VelmoraPOS.exe) 파일을 복사하지 못했습니다.\\r다른 프로세스가 파일을 사용 중"),
              std::string::npos)
        << boxes[1];
    EXPECT_FALSE(f().ProgramPosCheckBox.Checked());
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "VelmoraPOS.exe"), "running");
}

TEST_F(InstallProgramTest, TheManualIsLookedForInTheLastEntrysFolder) {
    // The rename looks in the target folder of the last entry. With sys.dll last that is SysWOW64,
    // which holds no manual: nothing is renamed and the run still succeeds.
    Manifest("[POS]\r\nmanual.chm=APP\r\nsys.dll=SYS\r\n");
    server.PutProduct("manual.chm", "m");
    server.PutProduct("sys.dll", "s");
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_TRUE(f().InstallProgram());
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "매뉴얼.chm"));
    EXPECT_FALSE(pc.Exists("C:\\Windows\\SysWOW64\\매뉴얼.chm"));
    EXPECT_TRUE(pc.Exists("C:\\Windows\\SysWOW64\\sys.dll"));
}

TEST_F(InstallProgramTest, AFailingRegistrationEndsTheRunThroughTheDriver) {
    Manifest("[POS]\r\nbad.ocx=APP\r\nafter.exe=APP\r\n");
    // The "fail" after the marker makes the simulated registration of this control fail.
    server.PutProduct("bad.ocx", "#!talvona-com fail\n");
    server.PutProduct("after.exe", "a");
    f().ProgramPosCheckBox.SetChecked(true);
    f().ProgramInstalledFolder = kFolder;
    f().SetupButtonClick();
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    // This title differs from the "Talvona ZentraVelmora Setup" of the shortage box: the failure
    // is told by the code around the step.
    EXPECT_NE(boxes.back().find("title=\"Talvona Setup\""), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find("bad.ocx"), std::string::npos);
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "after.exe"));
    EXPECT_FALSE(f().ProgramPosCheckBox.Checked());
    EXPECT_TRUE(f().CloseButton.Enabled);
}

TEST(CategoryFolder, MapsEveryCategory) {
    const struct {
        const char* category;
        const char* folder;
    } cases[] = {{"WIN", "C:\\Windows\\"}, {"sys", "C:\\Windows\\SysWOW64\\"}, {"Dll", "D:\\P\\DLL\\"},
                 {"download", "D:\\P\\Download\\"}, {"POP", "D:\\P\\POP\\FORM\\"}, {"APP", "D:\\P\\"}, {"", "D:\\P\\"},
                 {"other", "D:\\P\\"}};
    for (const auto& c : cases) {
        // The install, Windows and system folders are passed in that order, each with its trailing
        // backslash, and the result keeps one. Swapped arguments would still compile, so this
        // table is what notices them.
        EXPECT_EQ(CategoryFolder(c.category, "D:\\P\\", "C:\\Windows\\", "C:\\Windows\\SysWOW64\\"), c.folder) << c.category;
    }
}

}  // namespace
}  // namespace talvona
