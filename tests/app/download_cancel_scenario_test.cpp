// The dealer closes the window while a package downloads, as an operator script plays it.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/sim/operator_driver.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

TEST(DownloadCancelScenario, ClosingMidTransferSavesNothingAndRemovesTheWorkingFolder) {
    testing::UpdateServer server{""};
    // 8 << 20 is 8,388,608 bytes, so the close after 1,000,000 bytes comes long before the end of
    // the file.
    server.PutProduct("big.7z", std::string(8 << 20, 'b'));
    server.SetFaults(R"({"big.7z": {"delay": 0.2, "on": "GET"}})");
    testing::SimPc pc;
    // The script writes the name in capitals while the download asks for big.7z: the match ignores
    // case, and the journal keeps the script's spelling.
    pc.Script("during BIG.7z after 1000000 close");
    pc.MakeDir("C:\\Work");
    TSetupMainForm& f = pc.Form();
    f.Config.UpdateBaseUrl = server.BaseUrl();
    f.SourceFolder = "C:\\Work\\";
    // Start is not called here, so the test sets the folders itself. This flag marks C:\Work as a
    // folder of the setup's own, which FormDestroy may delete.
    f.SourceFolderIsWorkingFolder = true;
    f.SetupFolderEdit.Text = "D:\\Shop\\";
    // Has to come before the download, since it ties the script's during line to the form's
    // transfers.
    sim::WatchTransfers(f, pc.Os());

    EXPECT_FALSE(f.HTTPDownloadFile("InstallProgram", "", "big.7z", false, "", ""));
    EXPECT_TRUE(f.Closed);
    // Checked before FormDestroy, which removes the whole folder and would make both checks hold
    // whatever the download left behind.
    EXPECT_FALSE(pc.Exists("C:\\Work\\big.7z"));
    EXPECT_FALSE(pc.Exists("C:\\Work\\big.7z.part"));
    f.FormDestroy();
    EXPECT_FALSE(pc.Exists("C:\\Work"));
    const std::vector<std::string> journal = pc.Journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "operator action=close during=BIG.7z line=1"), journal.end());
}

TEST(DownloadCancelScenario, MalformedDuringLinesNameTheirLine) {
    // One line for each way to go wrong: a byte count that is no number, a missing "after" part,
    // and an action other than close.
    for (const char* line : {"during big.7z after lots close", "during big.7z close", "during big.7z after 10 answer"}) {
        testing::SimPc pc;
        pc.Script("answer yes").Script(line);
        try {
            // Building the platform is what reads the script, so the error is thrown here, before
            // any form exists.
            pc.Os();
            ADD_FAILURE() << line;
        } catch (const SetupError& e) {
            EXPECT_STREQ(e.what(), "operator script line 2: during takes <file> after <bytes> close");
        }
    }
}

}  // namespace
}  // namespace talvona
