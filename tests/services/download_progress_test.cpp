// The progress panel during a download: the bar counts the current file's bytes, the line names the
// file and, for a large one, the megabytes done.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "services/http_download.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

struct TextCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    const char* displayName;
    const char* file;
    // Bytes; -1 stands for a number that is not known.
    int64_t received, total;
    const char* text;
};

class DownloadProgressTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DownloadProgressTextTest, SaysWhatComesAndHowFar) {
    const TextCase& c = GetParam();
    EXPECT_EQ(DownloadProgressText(c.displayName, c.file, c.received, c.total), c.text);
}

constexpr int64_t kMb = 1024 * 1024;

// The count has one decimal: 12 * kMb + kMb / 2 bytes over kMb give 12.5. With 3 MB received of a
// stated 2 MB, the done part is held at the total and reads 2.0.
INSTANTIATE_TEST_SUITE_P(
    Lines, DownloadProgressTextTest,
    ::testing::Values(
        TextCase{"FileAlone", "", "Velmora.exe", -1, -1, "Velmora.exe 다운로드 중..."},
        TextCase{"ProductAndItsFile", "로컬DB", "mariadb-10.5.8-win64.msi", -1, -1, "로컬DB 다운로드 중... mariadb-10.5.8-win64.msi"},
        TextCase{"LargeFileCountsMegabytes", "로컬DB", "mariadb-10.5.8-win64.msi", 12 * kMb + kMb / 2, 80 * kMb,
                 "로컬DB 다운로드 중... mariadb-10.5.8-win64.msi (12.5 / 80.0 MB)"},
        TextCase{"SmallFileHasNoCount", "", "Kiosk.7z", 1000, kMb - 1, "Kiosk.7z 다운로드 중..."},
        TextCase{"UnknownLengthHasNoCount", "", "big.zip", 5 * kMb, -1, "big.zip 다운로드 중..."},
        TextCase{"NeverBeyondTheWhole", "", "big.zip", 3 * kMb, 2 * kMb, "big.zip 다운로드 중... (2.0 / 2.0 MB)"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

class DownloadProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().SourceFolder = "C:\\Work\\";
        f().SetupFolderEdit.Text = "D:\\Shop\\";
        // What the window would show each time it is given the chance to paint.
        pc.Os().SetMessageHook([this] {
            // States are recorded only while the bar is visible. The set drops repeats and sorts
            // by position, so the tests can ask which states occurred but not in what order.
            if (f().ProgressBar.Visible) shown.insert({f().ProgressBar.Position, f().ProgressBar.Max, f().ProgressLabel.Caption});
        });
    }
    TSetupMainForm& f() { return pc.Form(); }
    struct Shown {
        int64_t position, max;
        std::string caption;
        // All three fields take part, since the set treats two states as one when neither is less:
        // without the caption, a state that differs only in its text would be lost.
        bool operator<(const Shown& o) const { return std::tie(position, max, caption) < std::tie(o.position, o.max, o.caption); }
    };
    // Declared before pc and therefore destroyed after it, so the hook that pc holds never
    // outlives the set it fills.
    std::set<Shown> shown;
    SimPc pc;
    UpdateServer server{""};
};

TEST_F(DownloadProgressTest, ALargePackageMovesTheBarAndCountsMegabytes) {
    const int64_t size = 3 * kMb;
    server.PutCommon("mariadb-10.5.8-win64.msi", std::string(static_cast<size_t>(size), 'm'));
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "로컬DB", "mariadb-10.5.8-win64.msi", true, f().Config.CommonFolderUrl(), ""));
    // Both start false, so the test also fails when the hook recorded nothing and the loop below
    // checks no state.
    bool partly = false, counted = false;
    for (const Shown& s : shown) {
        EXPECT_EQ(s.max, size) << "the bar measures the current file";
        // The two ends do not count: a bar that jumped from empty to full would never set this.
        partly = partly || (s.position > 0 && s.position < size);
        counted = counted || s.caption.find(" MB)") != std::string::npos;
        EXPECT_EQ(s.caption.rfind("로컬DB 다운로드 중... mariadb-10.5.8-win64.msi", 0), 0u) << s.caption;
    }
    EXPECT_TRUE(partly) << "the bar is seen partly filled";
    EXPECT_TRUE(counted) << "the line counts the megabytes";
    const std::string log = pc.SetupLog("D:\\Shop\\");
    EXPECT_NE(log.find("로컬DB 다운로드 중... mariadb-10.5.8-win64.msi"), std::string::npos) << log;
    EXPECT_EQ(log.find(" MB)"), std::string::npos) << "the running count is not logged";
}

TEST_F(DownloadProgressTest, EachFileStartsTheBarAfresh) {
    // The first file is the larger one, so a position carried over shows: 200000 left from a.dll
    // would exceed the 100000 allowed under b.dll's caption.
    server.PutProduct("a.dll", std::string(200000, 'a'));
    server.PutProduct("b.dll", std::string(100000, 'b'));
    ASSERT_EQ(f().HTTPDownload("InstallProgram", "", {"a.dll", "b.dll"}, true, "", ""), (THTTPResult{true, true}));
    for (const Shown& s : shown) {
        if (s.caption.rfind("b.dll", 0) == 0) EXPECT_LE(s.position, 100000) << "b.dll's bar starts at nothing";
        // Holds for both files, and catches a new maximum set while the old position still stands.
        EXPECT_LE(s.position, s.max);
    }
}

}  // namespace
}  // namespace talvona
