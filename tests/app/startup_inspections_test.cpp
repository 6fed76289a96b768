// The start-up inspections wait with the window alive: what the operator does meanwhile.
#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

TEST(StartupInspections, TheInstallButtonIsIgnoredAndACloseWaitsUntilTheyEnd) {
    SimPc pc;
    // The default instance takes three polls to start; the operator acts during the first one.
    pc.Fact("Services", "MSSQLSERVER", "start-pending 3");
    TSetupMainForm& f = pc.Form();
    bool acted = false, closedDuringWait = true;
    f.SetupButton.Enabled = true;
    pc.Os().SetMessageHook([&] {
        if (acted || !f.InspectionsRunning) return;
        acted = true;
        f.SetupButton.Click();
        f.Close();
        closedDuringWait = f.Closed;
    });
    f.Start();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(closedDuringWait) << "the form stays while the inspections wait";
    EXPECT_TRUE(f.Closed) << "the close is carried out once they have ended";
    EXPECT_FALSE(f.InspectionsRunning);
    f.SetupButton.Enabled = true;
    for (const std::string& line : pc.Journal()) {
        EXPECT_EQ(line.find("설치가 완료"), std::string::npos) << "no install run started: " << line;
    }
    ASSERT_TRUE(f.SetupButton.OnClick) << "the button's handler is back";
}

TEST(StartupInspections, AProductEngineOnThePcLocksTheEngineRowTicked) {
    SimPc pc;
    pc.Fact("Services", "TalvoDB", "running");
    pc.Form().Start();
    EXPECT_TRUE(pc.Form().SQLEngineCheckBox.Checked());
    EXPECT_FALSE(pc.Form().SQLEngineCheckBox.Enabled);
    EXPECT_EQ(pc.Form().MariaDBInstalled, 1);
}

}  // namespace
}  // namespace talvona
