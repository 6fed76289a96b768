// The demo's unattended rollout as a test: the sample PC with the dealer's answer file on D:, the sample
// update server, /silent /answers, and the real installation steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/main_form.h"
#include "platform/sim/sim_platform.h"
#include "support/demo_server.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

// No operator takes part: Start alone runs the installation from the answer file and returns with
// the form closed. That is why RunOperator is not called here.
TEST(DemoSilentInstallation, TheAnswerFileInstallsWithoutAnyBox) {
    const fs::path source = TALVONA_SOURCE_DIR;
    const fs::path work = fs::temp_directory_path() / ("talvona-demo-silent-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(source / "demo/pcs/win10-silent-ko", work / "pc", fs::copy_options::recursive);
    ASSERT_TRUE(testing::PrepareDemoServer(source, work));
    testing::UpdateServer server((work / "server").string());

    // Declared outside the block, so the list outlives the platform that is given its address.
    const std::vector<std::string> args = {"/silent", "/answers", "D:\\rollout\\store.ini"};
    {
        // The operator script is empty, so nobody is there to answer a box.
        sim::SimPlatform pc((work / "pc").string(), "", &args);
        TSetupMainForm form(pc);
        form.Config.UpdateBaseUrl = server.BaseUrl();
        form.Config.DbRootPassword = "demoRoot9";
        pc.RegisterSecret("demoRoot9");
        form.Start();
        EXPECT_TRUE(form.Closed);
        // 0 means installed. The rollback tests expect 1602 after a cancel and 1603 after a
        // failure, the codes Windows Installer uses.
        EXPECT_EQ(form.ExitCode(), 0);
        ASSERT_TRUE(pc.Save());

        const std::string folder = "D:\\Talvona\\ZentraVelmora\\";
        for (const char* file : {"VelmoraPOS.exe", "Velmora.exe", "DLL\\midas.dll"}) {
            EXPECT_TRUE(pc.FileExists(folder + file)) << file;
        }
        EXPECT_FALSE(pc.FileExists(folder + "mariadb-10.5.8-win64.msi"));
        EXPECT_EQ(pc.ServiceState("TalvoDB"), "running");
        // A box is journaled as a line starting with "box ", for which rfind gives 0. Any other
        // line gives npos, or is at least not 0.
        for (const std::string& line : pc.GetJournal().Lines()) EXPECT_NE(line.rfind("box ", 0), 0u) << line;
        const std::string log = pc.FromAnsi(*pc.ReadFileBytes(folder + "Log\\" + pc.FindFiles(folder + "Log\\*.log")[0].name));
        // Without boxes the completion text cannot be in the journal as a box, so it is looked for
        // in the log.
        EXPECT_NE(log.find("젠트라 벨모라 설치가 완료 되었습니다."), std::string::npos) << log;
        EXPECT_EQ(log.find("Err "), std::string::npos) << log;
        const std::string config = pc.FromAnsi(*pc.ReadFileBytes(folder + "Config.ini"));
        EXPECT_NE(config.find("한빛 POS"), std::string::npos) << config;
        // Nothing is typed in this run, so the dealer's name and phone number have to reach
        // Config.ini without the form's edit fields being filled by hand.
        EXPECT_NE(config.find("02-555-0101"), std::string::npos) << config;
    }
    fs::remove_all(work);
}

}  // namespace
}  // namespace talvona
