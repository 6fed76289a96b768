/*
 * Runs the setup's search for a newer version of itself on a simulated PC against a test server,
 * and checks what the operator gets to see. One table fixes which texts parse as a version. The
 * parameterized cases then pass the server's file and the setup's own version through SelfUpdate
 * and read the outcome from the form, the journal's box lines and the setup log. The last test
 * does the same with no server to reach.
 */
#include <gtest/gtest.h>

#include "inspect/self_update.h"
#include "services/log.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

constexpr const char* kFolder = "D:\\POS\\";

TEST(SetupVersion, ParsedAsFourNumbers) {
    using V = std::vector<uint32_t>;
    // A trailing blank, a carriage return and a UTF-8 byte order mark are tolerated; a missing,
    // extra, empty or non-numeric part gives no version.
    const struct {
        const char* text;
        std::optional<V> version;
    } cases[] = {
        {"2025.03.14.7", V{2025, 3, 14, 7}},
        {"2025.03.14.10 ", V{2025, 3, 14, 10}},
        {"\xEF\xBB\xBF" "2025.03.14.7\r", V{2025, 3, 14, 7}},
        {"2025.03.14", std::nullopt},
        {"2025.03.14.7.1", std::nullopt},
        {"2025.03.14.x", std::nullopt},
        {"2025..14.7", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSetupVersion(c.text), c.version) << c.text;
}

struct SelfUpdateCase {
    const char* name;
    const char* serverFile;  // SetupVersion.ini's bytes; nullptr: the file is not on the server
    const char* ownVersion;
    // An announced version also ends the setup: the same flag is checked against Terminated and
    // against the box.
    bool announced;
    const char* logged;  // a text the log must hold, "" for nothing in particular
};

class SelfUpdateTest : public ::testing::TestWithParam<SelfUpdateCase> {};

TEST_P(SelfUpdateTest, AnnouncesOnlyANewerSetup) {
    const SelfUpdateCase& c = GetParam();
    UpdateServer server("");
    // A null serverFile leaves the file off the server, which gives the 404 case, while an empty
    // text still puts a file of no bytes there.
    if (c.serverFile != nullptr) server.PutCommon("SetupVersion.ini", c.serverFile);
    SimPc pc;
    TSetupMainForm& f = pc.Form();
    f.Config.UpdateBaseUrl = server.BaseUrl();
    f.Config.HomepageUrl = "http://127.0.0.1/talvona";
    f.Caption = SetupTitle();
    f.VersionLabel.Caption = c.ownVersion;
    f.SetupFolderEdit.Text = kFolder;
    f.SourceFolder = "C:\\Temp\\7ZipSfx.000\\";
    f.SelfUpdate();

    EXPECT_EQ(f.Terminated, c.announced);
    EXPECT_TRUE(f.CloseButton.Enabled);
    EXPECT_TRUE(f.SystemMenu);
    std::string boxes;
    for (const std::string& line : pc.Journal()) {
        if (line.rfind("box ", 0) == 0) boxes += line;
    }
    if (c.announced) {
        EXPECT_NE(boxes.find("Talvona ZentraVelmora Setup 새 버전이 등록되었습니다.\\r탈보나 홈페이지(http://127.0.0.1/talvona)"),
                  std::string::npos) << boxes;
    } else {
        EXPECT_EQ(boxes, "");
    }
    if (*c.logged) EXPECT_NE(pc.SetupLog(kFolder).find(c.logged), std::string::npos) << pc.SetupLog(kFolder);
}

// Parts compare as numbers: 10 beats 9 in the last part, although the text "2025.03.14.10" sorts
// before "2025.03.14.9". Only the first line of the server's file counts, so the notes after it do
// no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelfUpdateTest,
    ::testing::Values(SelfUpdateCase{"Equal", "2025.03.14.7\r\n", "2025.03.14.7", false, ""},
                      SelfUpdateCase{"Newer", "2025.03.15.0\r\n", "2025.03.14.7", true, "<SelfUpdate-MsgBox"},
                      SelfUpdateCase{"TenIsNewerThanNine", "2025.03.14.10", "2025.03.14.9", true, ""},
                      SelfUpdateCase{"OlderServer", "2025.03.14.9", "2025.03.14.10", false, ""},
                      SelfUpdateCase{"TrailingBlank", "2025.03.14.7 \r\n", "2025.03.14.7", false, ""},
                      SelfUpdateCase{"ByteOrderMark", "\xEF\xBB\xBF" "2025.03.14.7\r\nnotes\r\n", "2025.03.14.7", false, ""},
                      SelfUpdateCase{"OwnVersionEmpty", "2025.03.14.7", "", true, ""},
                      SelfUpdateCase{"Malformed", "2025.03.15", "2025.03.14.7", false,
                                     "SetupVersion.ini 1행 '2025.03.15'은(는) 설치 프로그램 버전"},
                      SelfUpdateCase{"EmptyFile", "", "2025.03.14.7", false, ""},
                      SelfUpdateCase{"MissingFile", nullptr, "2025.03.14.7", false, "HTTP 404"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelfUpdate, AnUnreachableServerShowsNothingAndTheSetupGoesOn) {
    SimPc pc;
    TSetupMainForm& f = pc.Form();
    // Nothing is expected to listen on port 1 of the test host, so the download fails at the
    // connection.
    f.Config.UpdateBaseUrl = "http://127.0.0.1:1";
    f.VersionLabel.Caption = "2025.03.14.7";
    f.SetupFolderEdit.Text = kFolder;
    f.SourceFolder = "C:\\Temp\\7ZipSfx.000\\";
    f.SelfUpdate();
    EXPECT_FALSE(f.Terminated);
    EXPECT_TRUE(f.CloseButton.Enabled);
    for (const std::string& line : pc.Journal()) EXPECT_NE(line.rfind("box ", 0), 0u) << line;
    EXPECT_NE(pc.SetupLog(kFolder).find("<SelfUpdate-HTTPDownload"), std::string::npos);
}

}  // namespace
}  // namespace talvona
