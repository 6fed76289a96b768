// A run cut off by a power cut or a killed setup left a record without its completion line: the next run
// undoes what that run did before it changes anything, marks the run rolled back and then installs.
#include <gtest/gtest.h>

#include "install/install_record.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

constexpr const char* kFolder = "D:\\Shop\\";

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
    const std::string cut = "run started\t2026-12-01 10:00:00\r\n"
                            "file replaced\tD:\\Shop\\Demon.exe\tD:\\Shop\\TalvonaAside\\1_Demon.exe\r\n"
                            "folder created\tD:\\Shop\\Sound\r\n"
                            "file placed\tD:\\Shop\\Sound\\ding.wav\r\n"
                            "value set\tHKLM\\SOFTWARE\\Talvona\\Velmora\tPath\tsz:D:\\Old\\\r\n"
                            "file placed\tD:\\Shop\\VelmoraPOS.exe\r\n";
    const std::string torn = "file placed\tD:\\Shop\\Receipt";
    pc.WriteFile(std::string(kFolder) + kInstallRecordName, cut + torn);
    pc.WriteFile("D:\\Shop\\TalvonaAside\\1_Demon.exe", "the store's old Demon.exe");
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
    EXPECT_FALSE(pc.Exists("D:\\Shop\\TalvonaAside"));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Receipt"), "the store's own file") << "a torn line is no entry";
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Config.ini"), "[store]\r\nname=the store's configuration\r\n");
    const std::optional<RegValue> path =
        pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, "Path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text, "D:\\Old\\");

    const std::string record = pc.ReadFile(std::string(kFolder) + kInstallRecordName);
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

// The record lies in a folder the store's users may write: a line that leads outside what the product
// places is left as it is and named in the log, never followed.
TEST(CutRun, LinesOutsideTheProductsPlacesAreLeftAndLogged) {
    testing::SimPc pc;
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run]\n\"Shop\"=\"D:\\\\Shop\\\\ok.exe\"\n");
    struct Planted {
        const char* line;
        const char* file;  // a file the line would delete or overwrite, which must keep its bytes
    } planted[] = {
        {"not undoable\tWindows Installer 패키지 설치: D:\\Shop\\engine.msi\t{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}", nullptr},
        {"file placed\tC:\\Windows\\System32\\drivers\\etc\\hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts"},
        {"file placed\tD:\\Shop\\..\\Other\\sales.db", "D:\\Other\\sales.db"},
        {"file placed\tD:\\Shop\\Config.ini", "D:\\Shop\\Config.ini"},
        {"file placed\tD:\\Shop\\Data\\pos.mdf", "D:\\Shop\\Data\\pos.mdf"},
        {"file replaced\tD:\\Shop\\Demon.exe\tD:\\Elsewhere\\evil.exe", "D:\\Shop\\Demon.exe"},
        // Never written back from a folder the store's users may write: the uninstall entry starts it.
        {"file replaced\tC:\\Windows\\TalvonaSetup.exe\tD:\\Shop\\TalvonaAside\\1_TalvonaSetup.exe",
         "D:\\Shop\\TalvonaAside\\1_TalvonaSetup.exe"},
        {"value set\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\tShop\tsz:D:\\Shop\\evil.exe", nullptr},
        {"control registered\tC:\\Windows\\System32\\shell32.dll", nullptr},
        {"firewall rule\tadvfirewall firewall add rule name=\"Remote Desktop\" dir=in action=allow protocol=TCP localport=3389",
         nullptr},
    };
    std::string record = "run started\t2026-12-01 10:00:00\r\n";
    for (const Planted& p : planted) {
        record += std::string(p.line) + "\r\n";
        if (p.file) pc.WriteFile(p.file, std::string("kept: ") + p.file);
    }
    pc.WriteFile("D:\\Elsewhere\\evil.exe", "evil");
    pc.WriteFile(std::string(kFolder) + kInstallRecordName, record);
    RunOneEmptyStep(pc);

    for (const Planted& p : planted) {
        if (p.file) EXPECT_EQ(pc.ReadFile(p.file), std::string("kept: ") + p.file) << p.line;
    }
    const std::optional<RegValue> run =
        pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"}, "Shop");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->text, "D:\\Shop\\ok.exe");
    for (const std::string& program : pc.JournalLines("program")) {
        EXPECT_EQ(program.find("netsh"), std::string::npos) << program;
        EXPECT_EQ(program.find("regsvr32"), std::string::npos) << program;
    }
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("되돌릴 수 없어 설치된 채로 둡니다: Windows Installer 패키지 설치: D:\\Shop\\engine.msi (ProductCode "
                       "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04})"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("기록의 이 줄은 이 제품이 설치하는 위치를 벗어나 되돌리지 않고 그대로 둡니다: file placed\tC:\\Windows"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("되돌리지 않았거나 되돌리지 못한 변경 10건은 위에 적었습니다."), std::string::npos) << log;
}

TEST(CutRun, AnUnattendedRunPutsItBackWithoutABox) {
    testing::SimPc pc;
    pc.WriteFile("D:\\rollout\\store.ini", testing::Cp949("[Setup]\nPOS=yes\nFolder=D:\\Store\n"));
    pc.Args({"/silent", "/answers", "D:\\rollout\\store.ini"});
    pc.WriteFile(std::string("D:\\Store\\") + kInstallRecordName,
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
    pc.WriteFile(std::string(kFolder) + kInstallRecordName,
                 "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\a.exe\r\nrun completed\r\n");
    pc.WriteFile("D:\\Shop\\a.exe", "placed by a completed run");
    TSetupMainForm& f = RunOneEmptyStep(pc);
    EXPECT_TRUE(f.Closed);
    EXPECT_EQ(pc.SetupLog(kFolder).find("이전 설치가 끝나지 않은"), std::string::npos);
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\a.exe"), "placed by a completed run");
}

}  // namespace
}  // namespace talvona
