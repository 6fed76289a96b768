// Downloads from a signed update server: the test server's tree is signed by scripts/sign-update-server
// with keys made by openssl for this suite, then changed the way an attacker or a careless upload would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "product/product.h"
#include "services/http_download.h"
#include "base/text.h"
#include "support/signing_keys.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

// The form is configured with the public half of "maker"; "other" produces well-formed signatures
// that the form has to refuse.
const testing::SigningKeys& Keys() { return testing::TestKeys(); }

// Reads a file of the server's tree from the host in binary mode, so the bytes come back
// unchanged; a file that cannot be opened gives an empty string.
std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed ASSERT returns from this helper alone, so the calling test records the failure but
// carries on.
void RunShell(const std::string& command) { ASSERT_EQ(0, std::system(command.c_str())) << command; }

// The table rows change the server through the fixture, so its helpers are public.
class SignedServerTest : public ::testing::Test {
public:
    SignedServerTest() { pc.Fact("Folders", "Temp", "C:\\Temp"); }
    // Also called by hand inside table loops: it puts the original server files back after a row
    // has altered them, and the caller must then Sign again.
    void SetUp() override {
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().Config.UpdatePublicKey = Keys().PublicKey("maker");
        f().SourceFolder = "C:\\Work\\";
        f().SetupFolderEdit.Text = "D:\\Shop\\";
        server.PutProduct("TalvonaSetup.ini", "[POS]\r\nVelmoraPOS.exe=APP\r\n");
        server.PutProduct("VelmoraPOS.exe", "point of sale");
        server.PutProduct("DLL/midas.dll", std::string(200000, 'm'));
        server.PutCommon("7za.exe", "seven zip");
    }
    // Signs the tree as it is at this moment. Content put on the server afterwards no longer
    // matches the list, which is how the tests produce changed or unlisted files. The options
    // precede the folder and the key on the command line.
    void Sign(const std::string& keyName = "maker", const std::string& options = "") {
        RunShell(std::string(TALVONA_SOURCE_DIR) + "/scripts/sign-update-server " + options + " " + server.Root() + " " +
            Keys().PrivateKey(keyName) + " >/dev/null");
    }
    std::string ProductFile(const std::string& name) { return server.Root() + "/" + UpdateServer::kProductFolder + "/" + name; }
    // Passed as the folder argument of HTTPDownloadFile for shared packages; an empty argument
    // there means the product folder.
    std::string Common() { return server.BaseUrl() + "/FTP/Update/Common/Setup/"; }
    TSetupMainForm& f() { return pc.Form(); }
    std::string Log() { return pc.SetupLog("D:\\Shop\\"); }
    std::vector<std::string> Boxes() { return pc.JournalLines("box"); }
    SimPc pc;
    UpdateServer server{""};
};

TEST_F(SignedServerTest, OnlyFilesTheMakerListedAreKept) {
    struct Case {
        const char* name;
        std::function<void(SignedServerTest&)> afterSigning;
        bool fetched;
        const char* logged;
    };
    const Case cases[] = {
        {"untouched", [](SignedServerTest&) {}, true, "제작사 서명을 확인했습니다"},
        {"a package changed after signing",
         [](SignedServerTest& t) { t.server.PutProduct("DLL/midas.dll", std::string(200000, 'M')); }, false,
         "SHA-256이 목록"},
        {"a package added after signing",
         [](SignedServerTest& t) {
             // The package is set aside while the tree is signed and then put back, so the list
             // carries a valid signature but has no entry for the file.
             const std::string dll = ReadHost(t.ProductFile("DLL/midas.dll"));
             std::filesystem::remove(t.ProductFile("DLL/midas.dll"));
             t.Sign();
             t.server.PutProduct("DLL/midas.dll", dll);
         },
         false, "목록에 없는 파일입니다"},
        {"a line of the list changed",
         [](SignedServerTest& t) {
             std::string list = ReadHost(t.ProductFile("TalvonaSetup.sha256"));
             // Swapping the first character for a different one changes the list in any case and
             // keeps its length, so the signature no longer fits.
             list[0] = list[0] == '0' ? '1' : '0';
             std::ofstream(t.ProductFile("TalvonaSetup.sha256"), std::ios::binary | std::ios::trunc) << list;
         },
         false, "서명이 제작사 키로 만든 서명과 맞지 않습니다"},
        {"the list signed by another key", [](SignedServerTest& t) { t.Sign("other"); }, false,
         "서명이 제작사 키로 만든 서명과 맞지 않습니다"},
        {"no list on the server",
         [](SignedServerTest& t) { std::filesystem::remove(t.ProductFile("TalvonaSetup.sha256")); }, false,
         "TalvonaSetup.sha256 파일이나 그 서명을 받지 못했습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Sign();
        c.afterSigning(*this);
        // The form keeps the list it fetched, and the fact that it refused one, for the rest of
        // the run. Without clearing both, a row would be judged by the list of the row before it.
        f().Downloads.MakerDigests.reset();
        f().Downloads.DigestListRefused = false;
        // A copy fetched by an earlier row would make the Exists check below pass or fail for the
        // wrong reason.
        pc.Os().DeleteFile("C:\\Work\\midas.dll");
        // The log grows across rows, and two rows expect the same signature message, so the search
        // starts after what was already there.
        const size_t logBefore = Log().size();
        const THTTPResult result = f().HTTPDownload("InstallProgram", "", {"VelmoraPOS.exe", "DLL/midas.dll"}, true, "", "");
        // The size is compared first, so a result with fewer entries counts as a failure instead
        // of being indexed past its end.
        EXPECT_EQ(c.fetched, result.size() == 2 && result[0] && result[1]);
        EXPECT_EQ(c.fetched, pc.Exists("C:\\Work\\midas.dll"));
        // Holds for successful rows as well: a finished download is no longer under its .part
        // name, and a refused one leaves nothing behind.
        EXPECT_FALSE(pc.Exists("C:\\Work\\midas.dll.part"));
        if (!c.fetched) {
            EXPECT_FALSE(f().Downloads.DownloadFailedEntry.empty());
        }
        EXPECT_NE(std::string::npos, Log().find(c.logged, logBefore)) << Log().substr(logBefore);
    }
}

TEST_F(SignedServerTest, APackageChangedAfterSigningIsDeletedAndNamed) {
    Sign();
    // Replaced after Sign, so the list still holds the digest of the earlier bytes while the
    // server sends longer ones.
    server.PutCommon("7za.exe", "seven zip with something added");
    EXPECT_FALSE(f().HTTPDownloadFile("InstallDBFile", "", "7za.exe", true, Common(), ""));
    EXPECT_FALSE(pc.Exists("C:\\Work\\7za.exe"));
    EXPECT_FALSE(pc.Exists("C:\\Work\\7za.exe.part"));
    EXPECT_EQ("7za.exe", f().Downloads.DownloadFailedEntry);
    EXPECT_EQ(13u, pc.Os().LastError());
    EXPECT_EQ(SplitLines(f().DownloadFailedMessage("탈보나", "7za.exe")).back(), "제작사가 서명한 뒤에 바뀐 파일입니다.");
    EXPECT_NE(std::string::npos, Log().find("7za.exe(FTP/Update/Common/Setup/7za.exe): SHA-256이 목록")) << Log();
}

TEST_F(SignedServerTest, ALocalCopyThatIsNotTheListedOneIsFetchedAgain) {
    Sign();
    ASSERT_TRUE(f().HTTPDownloadFile("InstallDBFile", "", "7za.exe", true, Common(), ""));
    const LocalTime serverDate = *pc.Os().GetFileModified("C:\\Work\\7za.exe");
    pc.WriteFile("C:\\Work\\7za.exe", "planted");
    // Writing the file gives it a new date, so the server's date is set afterwards. Name and date
    // now both match, and the digest alone reveals that the content differs.
    ASSERT_TRUE(pc.Os().SetFileModified("C:\\Work\\7za.exe", serverDate));
    EXPECT_TRUE(f().HTTPDownloadFile("InstallDBFile", "", "7za.exe", true, Common(), ""));
    EXPECT_EQ("seven zip", pc.ReadFile("C:\\Work\\7za.exe"));
    // A 404 no longer lets a planted copy count as present.
    pc.WriteFile("C:\\Work\\gone.msi", "planted");
    // The server has no gone.msi, so the request fails, and the local file of that name must not
    // turn the failure into success.
    EXPECT_FALSE(f().HTTPDownloadFile("InstallMariaDB", "", "gone.msi", true, Common(), ""));
}

TEST_F(SignedServerTest, ALocalCopyWithTheServersDateThatIsTheListedOneIsUsedAsItIs) {
    const std::time_t serverTime = 1734220801;  // an odd second
    server.PutCommon("7za.exe", "seven zip", serverTime);
    server.PutProduct("VelmoraPOS.exe", "point of sale", serverTime);
    server.PutProduct("DLL/midas.dll", std::string(200000, 'm'), serverTime);
    Sign();
    std::tm local{};
    // The timestamp is 00:00:01 UTC on 15 December 2024, which can fall on the day before in the
    // machine's zone. Converting it here keeps the local copy's date in step with the server's
    // wherever the test runs.
    localtime_r(&serverTime, &local);
    const LocalTime serverDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
    const struct {
        const char* entry;
        const char* local;
        std::string bytes;
        std::string folderUrl;
    } cases[] = {
        {"7za.exe", "C:\\Work\\7za.exe", "seven zip", Common()},
        {"VelmoraPOS.exe", "C:\\Work\\VelmoraPOS.exe", "point of sale", ""},
        {"DLL/midas.dll", "C:\\Work\\midas.dll", std::string(200000, 'm'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The copy was there before the run: written by hand with the server's date, never downloaded.
        pc.WriteFile(c.local, c.bytes);
        ASSERT_TRUE(pc.Os().SetFileModified(c.local, serverDate));
        EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", c.entry, true, c.folderUrl, ""));
        // A HEAD request to compare dates is allowed; a GET for the entry would mean the matching
        // copy was downloaded again.
        for (const std::string& line : server.Requests()) {
            EXPECT_EQ(line.find(std::string("GET ") + "/FTP/Update/" + (c.folderUrl.empty() ? "ZentraVelmora" : "Common") + "/Setup/" + c.entry),
                      std::string::npos)
                << "fetched again: " << line;
        }
    }
}

TEST_F(SignedServerTest, AListedCopyInTheWorkingFolderIsNotAskedForWhenTheDateCheckIsOn) {
    // An old copy by its date, the listed one by its bytes (a VAN package or the engine's installer that
    // an earlier press of 설치 left): only the date check's callers take it as it is.
    Sign();
    for (const bool dateCheck : {true, false}) {
        SCOPED_TRACE(dateCheck ? "date check on" : "date check off");
        SetUp();
        Sign();
        // The bytes are the listed ones but the date is set to 2001, so the date and the digest
        // disagree about whether the copy is current. With the date check on, the digest decides
        // and no request goes out.
        pc.WriteFile("C:\\Work\\7za.exe", "seven zip");
        ASSERT_TRUE(pc.Os().SetFileModified("C:\\Work\\7za.exe", LocalTime{2001, 1, 1, 0, 0, 0, 0}));
        // Both passes share one server and one log, so requests and log text are examined from
        // these positions onward.
        const size_t before = server.Requests().size();
        const size_t logged = Log().size();
        EXPECT_TRUE(f().HTTPDownloadFile("InstallVanModule", "", "7za.exe", dateCheck, Common(), ""));
        int asked = 0;
        const std::vector<std::string> requests = server.Requests();
        for (size_t i = before; i < requests.size(); ++i) asked += requests[i].find("/Common/Setup/7za.exe") != std::string::npos;
        EXPECT_EQ(asked, dateCheck ? 0 : 2) << "a HEAD and a GET without the date check";
        // The log line giving the reason for skipping the download belongs to the date check;
        // without it the file is fetched even though its digest matches.
        EXPECT_EQ(Log().find("C:\\Work\\7za.exe: 제작사 목록의 SHA-256과 같아 받지 않습니다(변경 없음)", logged) != std::string::npos, dateCheck);
    }
}

TEST_F(SignedServerTest, ThePresetFileStopsTheStepUnlessTheMakerSignedIt) {
    struct Case {
        const char* name;
        std::function<void(SignedServerTest&)> afterSigning;
        bool accepted;
    };
    const Case cases[] = {
        {"signed", [](SignedServerTest&) {}, true},
        {"changed after signing",
         [](SignedServerTest& t) { t.server.PutProduct("TalvonaSetup.ini", "[POS]\r\nVelmoraPOS.exe=APP\r\nevil.exe=WIN\r\n"); },
         false},
        {"its signature missing", [](SignedServerTest& t) { std::filesystem::remove(t.ProductFile("TalvonaSetup.ini.sig")); },
         false},
        {"signed by another key",
         [](SignedServerTest& t) {
             // Only the preset file's own signature is replaced; the file and the digest list stay
             // as the maker signed them, so the refusal comes from this signature.
             RunShell("openssl dgst -sha256 -sign " + Keys().PrivateKey("other") + " -out " + t.ProductFile("TalvonaSetup.ini.sig") +
                 " " + t.ProductFile("TalvonaSetup.ini"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is not repeated here. Sign covers whatever the last row left, such as the added
        // evil.exe line, so each row departs from a properly signed tree by its own change alone.
        Sign();
        c.afterSigning(*this);
        const size_t boxesBefore = Boxes().size();
        EXPECT_EQ(c.accepted, f().FetchServerPreset("InstallProgram").has_value());
        // The first row leaves an accepted copy in the working folder, so the refused rows also
        // show that a failed fetch does not leave the older preset in place.
        EXPECT_EQ(c.accepted, pc.Exists("C:\\Work\\TalvonaSetup.ini"));
        const std::vector<std::string> boxes = Boxes();
        // An accepted preset adds no box and a refused one adds exactly one; the assertion also
        // guards the use of back() below.
        ASSERT_EQ(boxesBefore + (c.accepted ? 0 : 1), boxes.size());
        if (!c.accepted) {
            EXPECT_NE(std::string::npos, boxes.back().find("제작사 서명과 맞지 않아")) << boxes.back();
        }
    }
}

TEST_F(SignedServerTest, WithoutAKeyNothingIsCheckedAndTheLogSaysSoOnce) {
    // Without a public key the form accepts unsigned files. Sign is never called in this test, so
    // there is no list or signature to fall back on.
    f().Config.UpdatePublicKey.clear();
    server.PutProduct("VelmoraPOS.exe", "not what anyone signed");
    EXPECT_TRUE(f().FetchServerPreset("InstallProgram").has_value());
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "VelmoraPOS.exe", true, "", ""));
    EXPECT_TRUE(f().HTTPDownloadFile("InstallDBFile", "", "7za.exe", true, Common(), ""));
    const std::string log = Log();
    const size_t first = log.find("서명을 확인하지 않습니다");
    ASSERT_NE(std::string::npos, first) << log;
    // Three downloads ran without a key; searching from just past the first notice finds a second
    // one if the notice were repeated.
    EXPECT_EQ(std::string::npos, log.find("서명을 확인하지 않습니다", first + 1));
}

TEST_F(SignedServerTest, NothingUnverifiedIsCopiedOrRegistered) {
    // Signed before the start: a list that fails once fails every later download of the run.
    server.PutProduct("TalvonaSetup.ini", "[POS]\r\nVelmoraPOS.exe=APP\r\nCHART.OCX=APP\r\n");
    server.PutProduct("CHART.OCX", "#!talvona-com\n");
    Sign();
    // Changed after signing, so CHART.OCX is still named in the valid preset but fails its digest
    // when InstallProgram fetches it.
    server.PutProduct("CHART.OCX", "#!talvona-com\nsomething else\n");
    f().Start();
    // Server, key and folder are set again after Start, so the step uses the test's values
    // whatever Start does to those from SetUp.
    f().Config.UpdateBaseUrl = server.BaseUrl();
    f().Config.UpdatePublicKey = Keys().PublicKey("maker");
    f().SetupFolderEdit.Text = "D:\\POS\\";
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_FALSE(f().InstallProgram());
    EXPECT_FALSE(pc.Exists("D:\\POS\\CHART.OCX"));
    // Looks through the whole journal, since a registration at any point would mean the refused
    // component had been used.
    for (const std::string& line : pc.Journal()) EXPECT_EQ(std::string::npos, line.find("register ")) << line;
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(std::string::npos, boxes.back().find(FormatText(kDownloadFailedMessage, {kProductName, "CHART.OCX"})))
        << boxes.back();
}

// A list that fails its checks fails every download of the run, the preset file first of all: nothing
// from such a server lands in the working folder, even after the server is put right during the run.
TEST_F(SignedServerTest, ABadListFailsEveryDownloadOfTheRunThePresetFileIncluded) {
    for (const bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled ? "list changed after signing" : "untouched list");
        // Each pass gets a new PC, because a refusal lasts for the whole run and would spill over
        // into another pass; the server is shared.
        SimPc fresh;
        fresh.Fact("Folders", "Temp", "C:\\Temp");
        TSetupMainForm& form = fresh.Form();
        form.Config.UpdateBaseUrl = server.BaseUrl();
        form.Config.UpdatePublicKey = Keys().PublicKey("maker");
        form.SourceFolder = "C:\\Work\\";
        form.SetupFolderEdit.Text = "D:\\Shop\\";
        Sign();
        if (spoiled) {
            std::string list = ReadHost(ProductFile("TalvonaSetup.sha256"));
            // Half of the list is cut off while its signature stays, so the two no longer belong
            // together.
            list.resize(list.size() / 2);
            std::ofstream(ProductFile("TalvonaSetup.sha256"), std::ios::binary | std::ios::trunc) << list;
        }
        EXPECT_EQ(!spoiled, form.FetchServerPreset("InstallProgram").has_value());
        EXPECT_EQ(!spoiled, fresh.Exists("C:\\Work\\TalvonaSetup.ini"));
        // The server is valid again from here. The form that met the bad list must still refuse
        // 7za.exe, while the form of the untouched pass downloads it.
        Sign();
        EXPECT_EQ(!spoiled, form.HTTPDownloadFile("InstallDBFile", "", "7za.exe", true, Common(), ""));
        EXPECT_EQ(!spoiled, fresh.Exists("C:\\Work\\7za.exe"));
        const std::vector<std::string> boxes = fresh.JournalLines("box");
        // Two downloads fail in the spoiled pass but one box appears: FetchServerPreset reports
        // its failure in a box, while HTTPDownloadFile just returns false.
        ASSERT_EQ(spoiled ? 1u : 0u, boxes.size());
        if (spoiled) {
            EXPECT_NE(std::string::npos, boxes[0].find(FormatText(kDownloadFailedMessage, {kProductName, "TalvonaSetup.ini"})))
                << boxes[0];
        }
    }
}

// The list's serial and expiry: an older signed tree served again, or a list past its day, is refused with
// the download message and a log line that says why; the highest serial accepted is kept under HKLM.
struct ListAgeCase {
    const char* name;
    // With no value the registry key is not created, as on a PC that has not yet accepted a list.
    std::optional<uint32_t> acceptedBefore;
    const char* signOptions;
    int clockYear;  // 0: today
    bool accepted;
    // The serial expected in the registry afterwards: the list's own if it was accepted, otherwise
    // the one from before.
    uint32_t acceptedAfter;
    const char* logged;
};

// Combines the signed server fixture with a table row, so the test body can use both Sign and
// GetParam.
class ListAgeTest : public SignedServerTest, public ::testing::WithParamInterface<ListAgeCase> {};

TEST_P(ListAgeTest, OnlyACurrentListAtLeastAsNewAsTheLastOneIsUsed) {
    const ListAgeCase& c = GetParam();
    const RegKey product{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"};
    if (c.acceptedBefore) {
        ASSERT_TRUE(pc.Os().CreateKey(product));
        ASSERT_TRUE(pc.Os().WriteValue(product, "UpdateListSerial", RegValue::Dword(*c.acceptedBefore)));
    }
    if (c.clockYear != 0) {
        // The year is captured by value because the PC keeps the clock after this block has ended.
        pc.Os().SetClock([year = c.clockYear] {
            LocalTime t;
            t.year = year, t.month = 1, t.day = 1, t.hour = 9;
            return t;
        });
    }
    // The script runs in a separate process and does not see the simulated clock, so a list valid
    // for 30 days counts from the real date and has long expired for a PC set to 2099.
    Sign("maker", c.signOptions);
    EXPECT_EQ(c.accepted, f().FetchServerPreset("InstallProgram").has_value());
    EXPECT_EQ(c.accepted, pc.Exists("C:\\Work\\TalvonaSetup.ini"));
    const std::optional<RegValue> serial = pc.Os().ReadValue(product, "UpdateListSerial");
    // Stops here if the value is missing, since the next line dereferences it.
    ASSERT_TRUE(serial);
    EXPECT_EQ(c.acceptedAfter, serial->number);
    EXPECT_NE(std::string::npos, Log().find(c.logged)) << Log();
    if (!c.accepted) {
        ASSERT_FALSE(Boxes().empty());
        EXPECT_NE(std::string::npos, Boxes().back().find(FormatText(kDownloadFailedMessage, {kProductName, "TalvonaSetup.ini"})));
    }
}

// A list with serial 7 is accepted after nothing, 5 or 7, so an equal serial passes and the
// registry ends at 7. After 8 it is refused and 8 stays. The expired list has a higher serial than
// the stored 5, yet 5 stays, so a refused list never raises the mark.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListAgeTest,
    ::testing::Values(
        ListAgeCase{"FirstList", std::nullopt, "--serial 7", 0, true, 7, "일련번호 7"},
        ListAgeCase{"HigherSerial", 5, "--serial 7", 0, true, 7, "일련번호 7"},
        ListAgeCase{"SameSerial", 7, "--serial 7 --valid-days 1", 0, true, 7, "일련번호 7"},
        ListAgeCase{"OlderTreeReplayed", 8, "--serial 7", 0, false, 8, "일련번호 7가 이 PC가 이미 받아들인 일련번호 8보다 낮습니다"},
        ListAgeCase{"PastItsDay", 5, "--serial 7 --valid-days 30", 2099, false, 5, "유효 기한"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignedServerTest, AListWithoutSerialOrExpiryIsRefused) {
    Sign();
    std::string list = ReadHost(ProductFile("TalvonaSetup.sha256"));
    // The first cut begins at the line break before #expires, dropping the serial above it. The
    // second looks for the next break from position 1, skipping the one at position 0, and so
    // removes the #expires line itself.
    list = list.substr(list.find("\n#expires"));
    list = list.substr(list.find('\n', 1) + 1);
    std::ofstream(ProductFile("TalvonaSetup.sha256"), std::ios::binary | std::ios::trunc) << list;
    // The shortened list is signed again with the maker's key, so its signature is valid and the
    // refusal can come only from the missing lines.
    RunShell("openssl dgst -sha256 -sign " + Keys().PrivateKey("maker") + " -out " + ProductFile("TalvonaSetup.sha256.sig") + " " +
             ProductFile("TalvonaSetup.sha256"));
    EXPECT_FALSE(f().FetchServerPreset("InstallProgram").has_value());
    // Both messages are expected from one fetch, so the check must not stop at the first missing
    // line.
    EXPECT_NE(std::string::npos, Log().find("일련번호 줄(#serial)이 없습니다")) << Log();
    EXPECT_NE(std::string::npos, Log().find("유효 기한 줄(#expires)이 없습니다")) << Log();
}

}  // namespace
}  // namespace talvona
