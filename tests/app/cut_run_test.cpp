// A run cut off by a power cut or a killed setup left a record without its completion line: the next run
// says so in the log, keeps the cut run's lines for the uninstall and never deletes the old files it set aside.
#include <gtest/gtest.h>

#include "install/install_record.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

// An installation into folder whose only step does nothing: what the run does with the record it finds.
TSetupMainForm& RunOneEmptyStep(testing::SimPc& pc, const std::string& folder) {
    TSetupMainForm& f = pc.Form();
    f.Start();
    f.Steps = {{"Noop", {}, [] { return true; }}};
    f.ProgramPosCheckBox.SetChecked(true);
    f.SetupFolderEdit.Text = folder;
    f.SetupButtonClick();
    return f;
}

TEST(CutRun, TheNextRunLogsItKeepsItsLinesAndItsAsideCopies) {
    testing::SimPc pc;
    const std::string folder = "D:\\Shop\\";
    const std::string cut = "run started\t2026-12-01 10:00:00\r\n"
                            "file placed\tD:\\Shop\\VelmoraPOS.exe\r\n"
                            "file replaced\tD:\\Shop\\Demon.exe\tD:\\Shop\\TalvonaAside\\1_Demon.exe\r\n";
    pc.WriteFile(folder + kInstallRecordName, cut);
    pc.WriteFile(folder + "TalvonaAside\\1_Demon.exe", "the store's old Demon.exe");
    TSetupMainForm& f = RunOneEmptyStep(pc, folder);

    EXPECT_TRUE(f.Closed) << "the run completed";
    EXPECT_NE(pc.SetupLog(folder).find("이전 설치가 끝나지 않은 채 중단되었습니다 (기록된 변경 2건)."), std::string::npos)
        << pc.SetupLog(folder);
    const std::string record = pc.ReadFile(folder + kInstallRecordName);
    EXPECT_EQ(record.rfind(cut, 0), 0u) << "the cut run's lines stay first: " << record;
    EXPECT_TRUE(ReadRecordText(record).unfinishedRun.empty()) << "the new run completed";
    EXPECT_EQ(pc.ReadFile(folder + "TalvonaAside\\1_Demon.exe"), "the store's old Demon.exe");
}

TEST(CutRun, ACompletedRecordIsNotReported) {
    testing::SimPc pc;
    const std::string folder = "D:\\Shop\\";
    pc.WriteFile(folder + kInstallRecordName, "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\a.exe\r\nrun completed\r\n");
    TSetupMainForm& f = RunOneEmptyStep(pc, folder);
    EXPECT_TRUE(f.Closed);
    EXPECT_EQ(pc.SetupLog(folder).find("이전 설치가 끝나지 않은"), std::string::npos);
}

}  // namespace
}  // namespace talvona
