// A run cut off by a power cut or a killed setup left a record without its completion line: the next run
// undoes what that run did before it changes anything, marks the run rolled back and then installs.
#include <gtest/gtest.h>

#include "services/install_record.h"
#include "services/record_home.h"
#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

constexpr const char* kFolder = "D:\\Shop\\";

// The record the setup keeps for a folder, where only administrators can write, and its aside folder.
std::string HomeRecord(testing::SimPc& pc, const std::string& folder = kFolder) {
    return RecordHomeOf(pc.Os(), folder).RecordFile();
}
std::string HomeAside(testing::SimPc& pc) { return ExtractFilePath(HomeRecord(pc)) + kAsideFolderName + "\\"; }

// An installation into kFolder whose only step does nothing: what the run does with the record it finds.
TSetupMainForm& RunOneEmptyStep(testing::SimPc& pc) {
    TSetupMainForm& f = pc.Form();
    f.Start();
    f.Steps = {{"Noop", {}, [] { return true; }}};
    f.ProgramPosCheckBox.SetChecked(true);
    f.SetupFolderEdit.Text = kFolder;
    f.SetupButtonClick();
    return f;
}

TEST(CutRun, TheNextRunPutsItBackBeforeItInstalls) {
    testing::SimPc pc;
    // The product's folder value as the cut run set it (a 32-bit program's view of HKLM\SOFTWARE).
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\n\"Path\"=\"D:\\\\Shop\\\\\"\n");
    // The run placed VelmoraPOS.exe and a folder, replaced Demon.exe, set the product's folder value and
    // was cut while it wrote the next line: the torn line names a file the store made itself.
    const std::string aside = HomeAside(pc) + "1_Demon.exe";
    pc.WriteFile(aside, "the store's old Demon.exe");
    const std::string cut = "run started\t2026-12-01 10:00:00\r\n"
                            "file replaced\tD:\\Shop\\Demon.exe\t" + aside + "\t" + *pc.Os().FileSha256(aside) + "\r\n"
                            "folder created\tD:\\Shop\\Sound\r\n"
                            "file placed\tD:\\Shop\\Sound\\ding.wav\r\n"
                            "value set\tHKLM\\SOFTWARE\\Talvona\\Velmora\tPath\tsz:D:\\Old\\\r\n"
                            "file placed\tD:\\Shop\\VelmoraPOS.exe\r\n";
    const std::string torn = "file placed\tD:\\Shop\\Receipt";
    pc.WriteFile(HomeRecord(pc), cut + torn);
    pc.WriteFile("D:\\Shop\\Demon.exe", "the cut run's Demon.exe");
    pc.WriteFile("D:\\Shop\\Sound\\ding.wav", "wave");
    pc.WriteFile("D:\\Shop\\VelmoraPOS.exe", "the cut run's POS");
    pc.WriteFile("D:\\Shop\\Receipt", "the store's own file");
    pc.WriteFile("D:\\Shop\\_config_.bak", "[store]\r\nname=the store's configuration\r\n");
    bool sawPutBack = false;
    TSetupMainForm& f = pc.Form();
    f.Start();
    f.Steps = {{"Noop", {}, [&] {
                    // The new run's steps begin on a PC as it was before the cut run.
                    sawPutBack = !pc.Exists("D:\\Shop\\VelmoraPOS.exe") && !pc.Exists("D:\\Shop\\Sound") &&
                                 pc.ReadFile("D:\\Shop\\Demon.exe") == "the store's old Demon.exe";
                    return true;
                }}};
    f.ProgramPosCheckBox.SetChecked(true);
    f.SetupFolderEdit.Text = kFolder;
    f.SetupButtonClick();

    EXPECT_TRUE(f.Closed) << "the new run completed";
    EXPECT_TRUE(sawPutBack);
    EXPECT_FALSE(pc.Exists("D:\\Shop\\VelmoraPOS.exe"));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Demon.exe"), "the store's old Demon.exe");
    EXPECT_FALSE(pc.Exists(HomeAside(pc)));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Receipt"), "the store's own file") << "a torn line is no entry";
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Config.ini"), "[store]\r\nname=the store's configuration\r\n");
    const std::optional<RegValue> path =
        pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, "Path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text, "D:\\Old\\");

    const std::string record = pc.ReadFile(HomeRecord(pc));
    EXPECT_EQ(record.rfind(cut + "run rolled back\r\nrun started\t", 0), 0u) << record;
    const RecordText text = ReadRecordText(record);
    EXPECT_TRUE(text.unfinishedRun.empty());
    for (const RecordEntry& e : text.entries) EXPECT_NE(e.a, "D:\\Shop\\VelmoraPOS.exe") << "the uninstall skips an undone run";

    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("이전 설치가 끝나지 않은 채 중단되었습니다 (기록된 변경 5건). 그 설치가 바꾼 것을 먼저 되돌립니다."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("되돌림: D:\\Shop\\VelmoraPOS.exe 파일 삭제"), std::string::npos);
    EXPECT_NE(log.find("중단된 설치를 되돌렸습니다. 이 PC는 그 설치 전 상태입니다."), std::string::npos);
    const std::vector<std::string> boxes = pc.JournalLines("box");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find("그 설치가 바꾼 것을 먼저 되돌렸습니다"), std::string::npos) << boxes.front();
}

// A record in the install folder (an older setup's, or one a user of the folder planted) is never taken
// as instructions: only a file of a manifest's name placed there is deleted; every other line is left as
// it is and named in the log.
TEST(CutRun, ARecordInTheInstallFolderOnlyDeletesManifestFilesThere) {
    testing::SimPc pc;
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run]\n\"Shop\"=\"D:\\\\Shop\\\\ok.exe\"\n");
    const std::string startup = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\Updater.lnk";
    struct Planted {
        const char* line;
        const char* file;  // a file the line would delete or overwrite, which must keep its bytes
    } planted[] = {
        {"not undoable\tWindows Installer 패키지 설치: D:\\Shop\\engine.msi\t{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}", nullptr},
        {"file placed\tC:\\Windows\\System32\\drivers\\etc\\hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts"},
        {"file placed\tC:\\Windows\\SysWOW64\\MSVCR71.dll", "C:\\Windows\\SysWOW64\\MSVCR71.dll"},
        {"file placed\tC:\\Users\\Public\\Desktop\\Other product.lnk", "C:\\Users\\Public\\Desktop\\Other product.lnk"},
        {"file placed\tD:\\Shop\\..\\Other\\sales.db", "D:\\Other\\sales.db"},
        {"file placed\tD:\\Shop\\Config.ini", "D:\\Shop\\Config.ini"},
        {"file placed\tD:\\Shop\\Data\\pos.mdf", "D:\\Shop\\Data\\pos.mdf"},
        {"file placed\tD:\\Shop\\ledger.xlsx", "D:\\Shop\\ledger.xlsx"},
        {"file replaced\tD:\\Shop\\Demon.exe\tD:\\Elsewhere\\evil.exe", "D:\\Shop\\Demon.exe"},
        // A user's file "put back" where it runs at every logon.
        {"file removed\tC:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\Updater.lnk\t"
         "D:\\Shop\\TalvonaAside\\1_Updater.lnk",
         "D:\\Shop\\TalvonaAside\\1_Updater.lnk"},
        {"file replaced\tC:\\Windows\\TalvonaSetup.exe\tD:\\Shop\\TalvonaAside\\1_TalvonaSetup.exe",
         "D:\\Shop\\TalvonaAside\\1_TalvonaSetup.exe"},
        {"value set\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\tShop\tsz:D:\\Shop\\evil.exe", nullptr},
        {"value set\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora\tUninstallString\t"
         "sz:D:\\Shop\\evil.exe",
         nullptr},
        {"value removed\tHKLM\\SOFTWARE\\Talvona\\Velmora\tUpdateListSerial\tdword:1", nullptr},
        {"control registered\tD:\\Shop\\evil.ocx", "D:\\Shop\\evil.ocx"},
        {"control unregistered\tD:\\Shop\\evil2.ocx", "D:\\Shop\\evil2.ocx"},
        {"control registered\tC:\\Windows\\System32\\shell32.dll", nullptr},
        {"firewall rule\tadvfirewall firewall add rule name=\"Remote Desktop\" dir=in action=allow protocol=TCP localport=3389",
         nullptr},
        {"file placed\tD:\\Shop\\VelmoraPOS.exe", nullptr},  // a manifest's program: deleted
    };
    std::string record = "run started\t2026-12-01 10:00:00\r\n";
    for (const Planted& p : planted) {
        record += std::string(p.line) + "\r\n";
        if (p.file) pc.WriteFile(p.file, std::string("kept: ") + p.file);
    }
    pc.WriteFile("D:\\Elsewhere\\evil.exe", "evil");
    pc.WriteFile("D:\\Shop\\VelmoraPOS.exe", "a POS program");
    pc.WriteFile(std::string(kFolder) + kInstallRecordName, record);
    RunOneEmptyStep(pc);

    for (const Planted& p : planted) {
        if (p.file) EXPECT_EQ(pc.ReadFile(p.file), std::string("kept: ") + p.file) << p.line;
    }
    EXPECT_FALSE(pc.Exists(startup));
    EXPECT_FALSE(pc.Exists("D:\\Shop\\VelmoraPOS.exe")) << "a file of a manifest's name in the folder goes";
    const std::optional<RegValue> run =
        pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"}, "Shop");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->text, "D:\\Shop\\ok.exe");
    // The new run writes its own uninstall entry; the planted one never lands.
    const std::optional<RegValue> uninstall = pc.Os().ReadValue(
        {RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"}, "UninstallString");
    EXPECT_TRUE(!uninstall || uninstall->text.find("evil") == std::string::npos) << uninstall->text;
    EXPECT_FALSE(pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, "UpdateListSerial"));
    for (const std::string& program : pc.JournalLines("program")) {
        EXPECT_EQ(program.find("netsh"), std::string::npos) << program;
        EXPECT_EQ(program.find("regsvr32"), std::string::npos) << program;
    }
    EXPECT_TRUE(pc.JournalLines("register").empty()) << "no library of the folder is loaded";
    EXPECT_TRUE(pc.JournalLines("unregister").empty());
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("되돌릴 수 없어 설치된 채로 둡니다: Windows Installer 패키지 설치: D:\\Shop\\engine.msi (ProductCode "
                       "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04})"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("기록의 이 줄은 이 제품이 설치하는 위치를 벗어나 되돌리지 않고 그대로 둡니다: file placed\tC:\\Windows"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("되돌리지 않았거나 되돌리지 못한 변경 18건은 위에 적었습니다."), std::string::npos) << log;
}

// The record's home must be the administrators' own: one a user made beforehand is refused, and the run
// changes nothing.
TEST(CutRun, ARecordHomeThatAUserOwnsIsRefused) {
    testing::SimPc pc;
    pc.Fact("Owners", "C:\\ProgramData\\TalvonaSetup", "pos");
    pc.MakeDir("C:\\ProgramData\\TalvonaSetup\\Records");
    pc.WriteFile(HomeRecord(pc), "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\VelmoraPOS.exe\r\n");
    pc.WriteFile("D:\\Shop\\VelmoraPOS.exe", "the store's POS");
    TSetupMainForm& f = RunOneEmptyStep(pc);

    EXPECT_FALSE(f.Closed) << "the run did not go on";
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\VelmoraPOS.exe"), "the store's POS") << "nothing undone on the word of that record";
    EXPECT_FALSE(pc.Os().ReadValue(
        {RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"}, "UninstallString"));
    const std::vector<std::string> boxes = pc.JournalLines("box");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("ProgramData\\\\TalvonaSetup'"), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find("관리자 소유가 아니거나"), std::string::npos) << boxes.back();
}

// An undo puts back only the copies it set aside itself, unchanged, and unregisters only the library it
// registered.
TEST(CutRun, CopiesAndLibrariesThatChangedAreNotTrusted) {
    testing::SimPc pc;
    const std::string aside = HomeAside(pc);
    pc.WriteFile(aside + "1_Demon.exe", "the store's old Demon.exe");
    const std::string asideSha = *pc.Os().FileSha256(aside + "1_Demon.exe");
    pc.WriteFile(aside + "2_Demon.exe", "bytes put there afterwards");
    pc.WriteFile("D:\\Elsewhere\\3_Demon.exe", "the store's old Demon.exe");
    pc.WriteFile("D:\\Shop\\Demon.exe", "the cut run's Demon.exe");
    pc.WriteFile("D:\\Shop\\Other.exe", "the cut run's Other.exe");
    pc.WriteFile("D:\\Shop\\Third.exe", "the cut run's Third.exe");
    pc.WriteFile("D:\\Shop\\Same.ocx", "the run's control");
    pc.WriteFile("D:\\Shop\\Swapped.ocx", "another library now");
    const std::string sameSha = *pc.Os().FileSha256("D:\\Shop\\Same.ocx");
    const std::string record = "run started\t2026-12-01 10:00:00\r\n"
                               "file replaced\tD:\\Shop\\Demon.exe\t" + aside + "1_Demon.exe\t" + asideSha + "\r\n"
                               "file replaced\tD:\\Shop\\Other.exe\t" + aside + "2_Demon.exe\t" + asideSha + "\r\n"
                               "file replaced\tD:\\Shop\\Third.exe\tD:\\Elsewhere\\3_Demon.exe\t" + asideSha + "\r\n"
                               "control registered\tD:\\Shop\\Same.ocx\t\t" + sameSha + "\r\n"
                               "control registered\tD:\\Shop\\Swapped.ocx\t\t" + sameSha + "\r\n";
    pc.WriteFile(HomeRecord(pc), record);
    RunOneEmptyStep(pc);

    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Demon.exe"), "the store's old Demon.exe") << "the run's own copy comes back";
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Other.exe"), "the cut run's Other.exe") << "a changed copy does not";
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Third.exe"), "the cut run's Third.exe") << "nor one outside the aside folder";
    const std::vector<std::string> unregistered = pc.JournalLines("unregister");
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_NE(unregistered[0].find("Same.ocx"), std::string::npos) << unregistered[0];
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("'D:\\Shop\\Other.exe' 파일의 보관본이 설치가 보관한 것과 달라 되돌리지 않습니다"), std::string::npos) << log;
    EXPECT_NE(log.find("'D:\\Shop\\Swapped.ocx' 파일이 등록할 때와 달라 등록을 해제하지 않습니다."), std::string::npos) << log;
}

// A removal cut off part-way is told when the window opens: what it deleted cannot come back, and the
// record it began still lets another removal finish it.
TEST(CutRun, ARemovalCutOffIsToldAtStart) {
    testing::SimPc pc;
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\n\"ZentraVelmoraPath\"=\"D:\\\\Shop\\\\\"\n");
    pc.WriteFile(HomeRecord(pc), "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\VelmoraPOS.exe\r\n"
                                 "run completed\r\nuninstall started\t2026-12-02 10:00:00\r\n");
    TSetupMainForm& f = pc.Form();
    f.Start();

    const std::vector<std::string> boxes = pc.JournalLines("box");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find("이전 제거가 끝나지 않은 채 중단되었습니다(D:\\\\Shop\\\\)"), std::string::npos) << boxes.front();
    EXPECT_TRUE(f.CutRunFolder.empty()) << "nothing to undo at the next run";
    const RecordText text = ReadRecordText(pc.ReadFile(HomeRecord(pc)));
    EXPECT_TRUE(text.uninstallCut);
    EXPECT_TRUE(text.unfinishedRun.empty());
}

// A run that changes nothing leaves no record, and a record it found keeps its bytes.
TEST(CutRun, ARunThatChangesNothingLeavesTheRecordAsItWas) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier record" : "no record");
        testing::SimPc pc;
        const std::string before = "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\a.exe\r\nrun completed\r\n";
        if (earlier) pc.WriteFile(HomeRecord(pc, pc.Os().GetSpecialFolder(SpecialFolder::Temp) + "\\7ZipSfx.000\\"), before);
        TSetupMainForm& f = pc.Form();
        f.Start();
        f.Steps = {{"Noop", {}, [] { return true; }}};
        f.SetupButtonClick();
        const std::string record = HomeRecord(pc, f.SourceFolder);
        if (earlier) {
            EXPECT_EQ(pc.ReadFile(record), before);
        } else {
            EXPECT_FALSE(pc.Exists("C:\\ProgramData\\TalvonaSetup")) << record;
        }
    }
}

TEST(CutRun, AnUnattendedRunPutsItBackWithoutABox) {
    testing::SimPc pc;
    pc.WriteFile("D:\\rollout\\store.ini", testing::Cp949("[Setup]\nPOS=yes\nFolder=D:\\Store\n"));
    pc.Args({"/silent", "/answers", "D:\\rollout\\store.ini"});
    pc.WriteFile(HomeRecord(pc, "D:\\Store\\"),
                 "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Store\\VelmoraPOS.exe\r\n");
    pc.WriteFile("D:\\Store\\VelmoraPOS.exe", "the cut run's POS");
    TSetupMainForm& f = pc.Form();
    f.Steps = {{"Noop", {}, [] { return true; }}};
    f.Start();

    EXPECT_EQ(f.ExitCode(), 0);
    EXPECT_FALSE(pc.Exists("D:\\Store\\VelmoraPOS.exe"));
    EXPECT_TRUE(pc.JournalLines("box").empty()) << pc.JournalLines("box").front();
    EXPECT_NE(pc.SetupLog("D:\\Store\\").find("그 설치가 바꾼 것을 먼저 되돌렸습니다"), std::string::npos)
        << "the box's text goes to the log";
}

TEST(CutRun, ACompletedRecordIsNotReported) {
    testing::SimPc pc;
    pc.WriteFile(HomeRecord(pc),
                 "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\a.exe\r\nrun completed\r\n");
    pc.WriteFile("D:\\Shop\\a.exe", "placed by a completed run");
    TSetupMainForm& f = RunOneEmptyStep(pc);
    EXPECT_TRUE(f.Closed);
    EXPECT_EQ(pc.SetupLog(kFolder).find("이전 설치가 끝나지 않은"), std::string::npos);
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\a.exe"), "placed by a completed run");
}

}  // namespace
}  // namespace talvona
