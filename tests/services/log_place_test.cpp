/*
 * Checks where a run's log lines end up on a simulated PC. WriteLog first puts them in a dated
 * fallback file, LogInInstallFolder moves them to the install folder's Log, and LogBackToFallback
 * can return them when a run is undone. The tests read both files afterwards, so a line that was
 * lost or left in the wrong place shows up.
 */
#include <gtest/gtest.h>

#include "base/log_line.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

const LocalTime kNoon{2025, 3, 14, 12, 5, 9, 7};

// A PC whose fallback log already holds an earlier run's line of the day.
class LogPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is pinned before any logging because the fallback name below is built from
        // kNoon; lines written under another day would go to a file these tests don't read.
        pc.Os().SetClock([] { return kNoon; });
        f().SetupFolderEdit.Text = "D:\\Shop\\";
        fallback = LogFileName(f().FallbackLogFolder() + "Log", kNoon);
        pc.WriteFile(fallback, "an earlier run\r\n");
    }
    TSetupMainForm& f() { return pc.Form(); }
    std::string Text(const std::string& file) { return pc.Os().FromAnsi(pc.ReadFile(file)); }
    SimPc pc;
    std::string fallback;
    const std::string own = "D:\\Shop\\Log\\Setup_20250314.log";
};

TEST_F(LogPlaceTest, TheRunsLinesWaitInTheFallbackAndMoveAtTheFirstChange) {
    f().WriteLog("FormShow", "before any change", false);
    EXPECT_FALSE(pc.Exists("D:\\Shop")) << "nothing in the install folder yet";
    EXPECT_NE(Text(fallback).find("> before any change"), std::string::npos);

    f().LogInInstallFolder();
    f().WriteLog("InstallProgram", "the run's change", false);
    EXPECT_EQ(pc.ReadFile(fallback), "an earlier run\r\n") << "the fallback keeps only what was there";
    const std::string log = Text(own);
    // If the first text were absent, find would return npos, the largest value, and the comparison
    // would fail.
    EXPECT_LT(log.find("> before any change"), log.find("> the run's change")) << log;
}

TEST(LogPlace, ARunUndoneInFullTakesItsLogBackOnlyFromTheFoldersItMade) {
    const std::string own = "D:\\Shop\\Log\\Setup_20250314.log";
    for (const bool logFolderThere : {false, true}) {
        SCOPED_TRACE(logFolderThere ? "the Log folder was there" : "the run made the install folder");
        SimPc other;
        other.Os().SetClock([] { return kNoon; });
        if (logFolderThere) other.MakeDir("D:\\Shop\\Log");
        TSetupMainForm& form = other.Form();
        form.SetupFolderEdit.Text = "D:\\Shop\\";
        form.WriteLog("FormShow", "before any change", false);
        form.LogInInstallFolder();
        form.WriteLog("SetupButtonClick", "rolled back", false);
        // In the first pass the run made D:\Shop, so the folder goes and the lines return to the
        // fallback. In the second, Log existed beforehand, so the file stays and takes the later
        // line too.
        form.LogBackToFallback();
        form.WriteLog("FormDestroy", "the end", false);

        const std::string waiting = other.Os().FromAnsi(other.ReadFile(LogFileName(form.FallbackLogFolder() + "Log", kNoon)));
        const std::string installed = other.Os().FromAnsi(other.ReadFile(own));
        EXPECT_EQ(other.Exists("D:\\Shop"), logFolderThere);
        const std::string& kept = logFolderThere ? installed : waiting;
        EXPECT_NE(kept.find("> before any change"), std::string::npos) << kept;
        EXPECT_LT(kept.find("> rolled back"), kept.find("> the end")) << kept;
        EXPECT_EQ((logFolderThere ? waiting : installed), "");
    }
}

TEST_F(LogPlaceTest, AnInstallFolderLogThatTakesNoLinesLeavesThemInTheFallback) {
    f().WriteLog("FormShow", "before any change", false);
    // Drive Q: cannot take the log here, so the move fails and the fallback gets a notice naming
    // the unusable file.
    f().SetupFolderEdit.Text = "Q:\\Shop\\";
    f().LogInInstallFolder();
    f().WriteLog("InstallProgram", "later", false);
    const std::string log = Text(fallback);
    EXPECT_LT(log.find("> before any change"), log.find("Q:\\Shop\\Log\\Setup_20250314.log에 더 쓸 수 없어 여기에 이어 씁니다"))
        << log;
    EXPECT_NE(log.find("> later"), std::string::npos) << log;
    EXPECT_NE(f().MovedLogLine().find(fallback), std::string::npos) << "the last box names the log";
}

}  // namespace
}  // namespace talvona
