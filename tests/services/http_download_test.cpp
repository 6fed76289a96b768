/*
 * Tests the setup form's downloads from end to end: a simulated PC fetches from a test update
 * server, which can be told to fail, stall, redirect or cut a body short. A test publishes
 * products, sets faults, calls HTTPDownload or HTTPDownloadFile and then checks the saved files,
 * the last Windows error, the setup log and the requests the server saw. Separate groups cover low
 * disk space, HTTPS certificates and the plain rules for URLs and file names. Settings such as the
 * server address and working folder must be in place before the download call.
 */
#include "services/http_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "base/text.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;
namespace fs = std::filesystem;

// A fixed server time, so that file dates can be compared.
constexpr std::time_t kServerTime = 1734220800;  // 2024-12-15 00:00:00 UTC

class DownloadTest : public ::testing::Test {
protected:
    // The close button starts out disabled, which is the state ExpectWindowAfterDownload looks for
    // once a call has ended.
    void SetUp() override {
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().SourceFolder = "C:\\Work\\";
        f().SetupFolderEdit.Text = "D:\\Shop\\";
        f().CloseButton.Enabled = false;
    }
    TSetupMainForm& f() { return pc.Form(); }
    std::string Log() { return pc.SetupLog("D:\\Shop\\"); }
    int Count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count
        // separately: "aa" occurs twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    int Requests(const std::string& method) {
        int n = 0;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. The comparison yields 0 or 1, and that is what gets added.
        for (const std::string& line : server.Requests()) n += line.rfind(method + " ", 0) == 0;
        return n;
    }
    // Holds after failed downloads as well as good ones: the 404 and unreachable server tests call
    // it too.
    void ExpectWindowAfterDownload() {
        EXPECT_FALSE(f().CloseButton.Enabled);
        EXPECT_EQ(f().CloseButton.Caption, "닫기");
        EXPECT_FALSE(f().SystemMenu);
        EXPECT_FALSE(f().ProgressBar.Visible);
    }
    SimPc pc;
    UpdateServer server{""};
};

TEST_F(DownloadTest, FetchesSeveralFilesAndASubPathIntoTheWorkingFolder) {
    server.PutProduct("Velmora.exe", "back office", kServerTime);
    server.PutProduct("DLL/midas.dll", std::string(300000, 'm'), kServerTime);
    const THTTPResult result = f().HTTPDownload("InstallProgram", "", {"Velmora.exe", "DLL/midas.dll"}, true, "", "");
    // One result per entry, in the order of the list.
    EXPECT_EQ(result, (THTTPResult{true, true}));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\Velmora.exe"), "back office");
    EXPECT_EQ(pc.ReadFile("C:\\Work\\midas.dll").size(), 300000u);
    EXPECT_FALSE(pc.Exists("C:\\Work\\midas.dll.part"));
    // The bar counts the bytes of the current file, not of the whole list: 300000 is the size of
    // midas.dll alone, without the 11 bytes of Velmora.exe.
    EXPECT_EQ(f().ProgressBar.Position, 300000);
    EXPECT_NE(Log().find("midas.dll 다운로드 중..."), std::string::npos);
    ExpectWindowAfterDownload();
}

TEST_F(DownloadTest, SkipsAFileWhoseDateEqualsTheServersAndFetchesAnOlderOne) {
    server.PutProduct("same.dat", "server", kServerTime);
    server.PutProduct("older.dat", "server", kServerTime);
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "same.dat", true, "", ""));
    // The date is read back from a real download instead of being worked out from kServerTime, so
    // the test does not depend on how server time becomes local time.
    const LocalTime serverDate = *pc.Os().GetFileModified("C:\\Work\\same.dat");
    pc.WriteFile("C:\\Work\\same.dat", "local");
    // The file was just rewritten with other content, so its date is set again to the server's.
    // The content "local" then reveals whether it was fetched.
    ASSERT_TRUE(pc.Os().SetFileModified("C:\\Work\\same.dat", serverDate));
    pc.WriteFile("C:\\Work\\older.dat", "local");
    ASSERT_TRUE(pc.Os().SetFileModified("C:\\Work\\older.dat", {2020, 1, 1, 0, 0, 0, 0}));

    EXPECT_EQ(f().HTTPDownload("InstallProgram", "", {"same.dat", "older.dat"}, true, "", ""), (THTTPResult{true, true}));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\same.dat"), "local");
    EXPECT_EQ(pc.ReadFile("C:\\Work\\older.dat"), "server");
    // One GET is the preparing download of same.dat and the other is older.dat. The skipped file
    // adds none.
    EXPECT_EQ(Requests("GET"), 2);
    // Without the date check every file is fetched again.
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "same.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\same.dat"), "server");
}

TEST_F(DownloadTest, TheRunningProgramIsFetchedBesideItselfOnlyWhenNewer) {
    pc.WriteFile("C:\\Work\\TalvonaSetup.exe", "running");
    // The test steers the decision through the date of the program in C:\Setup. A 2020 date is
    // older than the server's 2024 file, so the new version is fetched under an Update_ name and
    // the existing TalvonaSetup.exe is left alone.
    pc.Os().SetFileModified("C:\\Setup\\TalvonaSetup.exe", {2020, 1, 1, 0, 0, 0, 0});
    server.PutCommon("TalvonaSetup.exe", "newer", kServerTime);
    EXPECT_TRUE(f().HTTPDownloadFile("SelfUpdate", "", "TalvonaSetup.exe", true, server.BaseUrl() + "/FTP/Update/Common/Setup/", "C:\\Work"));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\Update_TalvonaSetup.exe"), "newer");
    EXPECT_EQ(pc.ReadFile("C:\\Work\\TalvonaSetup.exe"), "running");

    pc.Os().SetFileModified("C:\\Setup\\TalvonaSetup.exe", {2030, 1, 1, 0, 0, 0, 0});
    // A different target folder is used here, because the first call already left an Update_ file
    // in C:\Work that would spoil the check below.
    EXPECT_TRUE(f().HTTPDownloadFile("SelfUpdate", "", "TalvonaSetup.exe", true, server.BaseUrl() + "/FTP/Update/Common/Setup/", "C:\\Other"));
    EXPECT_FALSE(pc.Exists("C:\\Other\\Update_TalvonaSetup.exe")) << "not newer: nothing fetched, yet true";
}

// The third result is true although three.dat was not fetched, so a true that follows a false says
// nothing about its file. The single Err line shows that a 404 is not retried, and Windows error 2
// stands for a missing file.
TEST_F(DownloadTest, A404InTheMiddleEndsTheCall) {
    server.PutProduct("one.dat", "1");
    server.PutProduct("three.dat", "3");
    pc.WriteFile("C:\\Work\\three.dat", "old");
    EXPECT_EQ(f().HTTPDownload("InstallProgram", "", {"one.dat", "two.dat", "three.dat"}, true, "", ""),
              (THTTPResult{true, false, true}));
    EXPECT_EQ(pc.Os().LastError(), 2u);
    EXPECT_EQ(pc.ReadFile("C:\\Work\\three.dat"), "old") << "the call ended before the third file";
    EXPECT_EQ(Count(Log(), "Err "), 1);
    ExpectWindowAfterDownload();
}

TEST_F(DownloadTest, ServerErrorsAreRetriedThreeTimes) {
    server.PutProduct("flaky.dat", "ok");
    server.PutProduct("broken.dat", "never");
    // flaky.dat fails twice and succeeds at the third and last attempt. With 99 failures,
    // broken.dat outlasts all three.
    server.SetFaults(R"({"flaky.dat": {"status": 500, "times": 2}, "broken.dat": {"status": 500, "times": 99}})");
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "flaky.dat", false, "", ""));
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "broken.dat", false, "", ""));
    EXPECT_EQ(pc.Os().LastError(), 59u);
    EXPECT_EQ(Count(Log(), "broken.dat: HTTP 500"), 3);
    EXPECT_FALSE(pc.Exists("C:\\Work\\broken.dat"));
}

// A connection dropped during the GET and a body that ends too early both count as network
// failures. Neither the final name nor the .part name may remain, or a later step could take a
// fragment for the whole file.
TEST_F(DownloadTest, APartlyReceivedBodyIsNeverSaved) {
    const struct {
        const char* name;
        const char* fault;
    } cases[] = {
        {"dropped.7z", R"({"drop": true, "on": "GET"})"},
        {"short.7z", R"({"short": 100})"},
    };
    for (const auto& c : cases) {
        server.PutProduct(c.name, std::string(5000, 'x'));
        server.SetFaults("{\"" + std::string(c.name) + "\": " + c.fault + "}");
        EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", c.name, false, "", "")) << c.name;
        EXPECT_EQ(pc.Os().LastError(), 59u) << c.name;
        EXPECT_FALSE(pc.Exists(std::string("C:\\Work\\") + c.name)) << c.name;
        EXPECT_FALSE(pc.Exists(std::string("C:\\Work\\") + c.name + ".part")) << c.name;
    }
}

TEST_F(DownloadTest, ASlowServerRunsIntoTheReadTimeOut) {
    server.PutProduct("slow.dat", "late");
    // The delay of 3 seconds must stay longer than the read time-out of about 2. Three attempts
    // then take some 6 seconds, which leaves room below the limit of 9 on a slow machine.
    server.SetFaults(R"({"slow.dat": {"delay": 3, "on": "HEAD"}})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "slow.dat", false, "", ""));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(pc.Os().LastError(), 59u);
    EXPECT_LT(seconds, 9.0) << "three HEADs of about 2 seconds each at most";
}

TEST_F(DownloadTest, AnUnreachableServerGivesThreeHeadErrors) {
    // Relies on nothing listening on port 1 of the test machine, so each attempt fails to connect
    // and logs its own error.
    f().Config.UpdateBaseUrl = "http://127.0.0.1:1";
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "any.dat", false, "", ""));
    EXPECT_EQ(pc.Os().LastError(), 59u);
    EXPECT_EQ(Count(Log(), "Err "), 3);
    ExpectWindowAfterDownload();
}

TEST_F(DownloadTest, ClosingTheWindowCancelsWithoutSaving) {
    server.PutProduct("big.7z", std::string(4 << 20, 'b'));
    server.SetFaults(R"({"big.7z": {"delay": 0.2, "on": "GET"}})");
    // The hook clicks only after the bar has moved, so the cancel arrives while the body is being
    // received and not before the GET. The 4 MB size and the delay keep the transfer going long
    // enough for that.
    pc.Os().SetMessageHook([this] {
        if (f().ProgressBar.Position > 0) f().CloseButton.Click();
    });
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "big.7z", false, "", ""));
    EXPECT_EQ(f().Tag, 1);
    EXPECT_FALSE(pc.Exists("C:\\Work\\big.7z"));
    EXPECT_FALSE(pc.Exists("C:\\Work\\big.7z.part"));
}

TEST_F(DownloadTest, ACancelIsLoggedAsTheOperatorsAndShowsNoBoxAfterTheWindowHasGone) {
    server.PutProduct("TalvonaSetup.ini", "[POS]\r\nbig.7z=APP\r\n");
    server.PutProduct("big.7z", std::string(4 << 20, 'b'));
    server.SetFaults(R"({"big.7z": {"delay": 0.2, "on": "GET"}})");
    pc.Os().SetMessageHook([this] {
        // InstallProgram also fetches the small TalvonaSetup.ini. The limit on Max lets that pass,
        // so the click hits only big.7z with its 4,194,304 bytes.
        if (f().ProgressBar.Max > 1000000 && f().ProgressBar.Position > 0) f().CloseButton.Click();
    });
    f().ProgramPosCheckBox.SetChecked(true);
    EXPECT_FALSE(f().InstallProgram());
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    const std::string log = Log();
    EXPECT_NE(log.find("작업자가 창을 닫아 다운로드를 취소했습니다: big.7z"), std::string::npos) << log;
    for (const std::string& line : SplitLines(log)) EXPECT_NE(line.rfind("Err ", 0), 0u) << "a cancel is no failure: " << line;
    // This flag lets a caller tell a cancel from a failed download, as both return false.
    EXPECT_TRUE(f().Downloads.DownloadCancelled);
}

TEST_F(DownloadTest, RedirectsAreFollowedOnlyWithinTheUpdateServer) {
    server.PutProduct("new.dat", "moved here");
    server.PutProduct("elsewhere.dat", "x");
    // Takes the server's own port but another loopback address, so that only the host differs. A
    // check that compared ports alone would let this redirect through.
    const std::string foreign = "http://127.0.0.2:" + server.BaseUrl().substr(server.BaseUrl().rfind(':') + 1) +
                                "/FTP/Update/ZentraVelmora/Setup/elsewhere.dat";
    // The raw string is closed and reopened around foreign to splice the address in. In the last
    // entry the text before the @ is only a user name, and the real host is example.invalid.
    server.SetFaults(R"({"old.dat": {"redirect": "/FTP/Update/ZentraVelmora/Setup/new.dat"},
                         "relative.dat": {"redirect": "new.dat"},
                         "away.dat": {"redirect": ")" + foreign + R"("},
                         "user.dat": {"redirect": "http://127.0.0.1@example.invalid/x"}})");
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "old.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\old.dat"), "moved here") << "saved under the entry's own name";
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "relative.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\relative.dat"), "moved here");
    for (const char* refused : {"away.dat", "user.dat"}) {
        EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", refused, false, "", "")) << refused;
        EXPECT_FALSE(pc.Exists(std::string("C:\\Work\\") + refused)) << refused;
    }
    EXPECT_EQ(Count(Log(), "다른 서버로의 이동을 따르지 않습니다"), 6) << "three attempts each";
}

// A PC whose drive C: (the working folder's) has the given free space, and the test update server.
class DownloadDiskSpace : public ::testing::Test {
protected:
    // Takes the place of a SetUp because each test needs its own drive size. The size is set
    // before the form is first requested, and the returned form belongs to pc.
    TSetupMainForm& Boot(const std::string& driveC) {
        pc.Fact("Drives", "C", driveC);
        TSetupMainForm& f = pc.Form();
        f.Config.UpdateBaseUrl = server.BaseUrl();
        f.SourceFolder = "C:\\Work\\";
        f.SetupFolderEdit.Text = "D:\\Shop\\";
        return f;
    }
    SimPc pc;
    UpdateServer server{""};
};

TEST_F(DownloadDiskSpace, ABodyOfUnknownLengthStopsBeforeTheDriveRunsOut) {
    TSetupMainForm& f = Boot("fixed 10485760");  // 10 MiB: below the room a download must leave
    server.PutProduct("stream.dat", std::string(1 << 20, 's'));
    // Without a length there is nothing to compare before the transfer starts, so the room has to
    // be watched while the body arrives. The body of 1 MB would fit into 10 MB, but not without
    // eating into the reserve.
    server.SetFaults(R"({"stream.dat": {"nolength": true}})");
    EXPECT_FALSE(f.HTTPDownloadFile("InstallProgram", "", "stream.dat", false, "", ""));
    EXPECT_FALSE(pc.Exists("C:\\Work\\stream.dat"));
    EXPECT_FALSE(pc.Exists("C:\\Work\\stream.dat.part"));
    EXPECT_EQ(pc.Os().LastError(), winerr::DiskFull);
    // The reason has no figure in brackets here: with the length unknown, the missing amount is
    // unknown too.
    EXPECT_EQ(SplitLines(f.DownloadFailedMessage("탈보나", "stream.dat")).back(), "C: 드라이브의 공간이 부족합니다.");
    const std::string log = pc.SetupLog("D:\\Shop\\");
    EXPECT_NE(log.find("C:드라이브 용량이 부족합니다."), std::string::npos) << log;
}

// A GET that sends more than its HEAD announced is watched for room from there on, as a body of unknown
// length is.
TEST_F(DownloadDiskSpace, AGetLongerThanItsHeadStillStopsBeforeTheDriveRunsOut) {
    TSetupMainForm& f = Boot("fixed 15728640");  // 15 MiB free
    server.PutProduct("x.exe", std::string(20 << 20, 'x'));
    server.PutProduct("x_old.exe", std::string(1000, 'o'));
    // Only the HEAD is redirected, so it announces 1000 bytes and the first space check passes.
    // The GET then sends 20 MB to a drive with 15 MB free, which is where the 5 MB in the messages
    // come from.
    server.SetFaults(R"({"x.exe": {"redirect": "x_old.exe", "on": "HEAD"}})");
    EXPECT_FALSE(f.HTTPDownloadFile("InstallProgram", "", "x.exe", false, "", ""));
    EXPECT_FALSE(pc.Exists("C:\\Work\\x.exe"));
    EXPECT_FALSE(pc.Exists("C:\\Work\\x.exe.part"));
    EXPECT_EQ(pc.Os().LastError(), winerr::DiskFull);
    EXPECT_EQ(SplitLines(f.DownloadFailedMessage("탈보나", "x.exe")).back(), "C: 드라이브의 공간이 부족합니다(5MB 더 필요합니다).");
    // The first GET stops at the drive's reserve; the room for its length is missing at the next two.
    int errors = 0, gets = 0;
    for (const std::string& line : SplitLines(pc.SetupLog("D:\\Shop\\"))) errors += line.rfind("Err ", 0) == 0;
    for (const std::string& line : server.Requests()) gets += line.rfind("GET ", 0) == 0;
    EXPECT_EQ(errors, 3) << pc.SetupLog("D:\\Shop\\");
    EXPECT_EQ(gets, 1);
    EXPECT_NE(pc.SetupLog("D:\\Shop\\").find("C:드라이브 용량이 부족합니다(5MB 부족)."), std::string::npos) << pc.SetupLog("D:\\Shop\\");
}

// A file the working folder's drive has no room for: each of the three attempts logs the shortage in the
// same words, and the box's reason line names the drive and the room still needed.
TEST_F(DownloadDiskSpace, AShortageIsLoggedAlikeAtEveryAttemptAndTheBoxSaysTheRoomNeeded) {
    TSetupMainForm& f = Boot("fixed 10485760");  // 10 MiB free
    server.PutProduct("big.dat", std::string(15 << 20, 'b'));  // 15 MiB: 5 MiB short
    EXPECT_FALSE(f.HTTPDownloadFile("InstallProgram", "", "big.dat", false, "", ""));
    EXPECT_FALSE(pc.Exists("C:\\Work\\big.dat"));
    EXPECT_EQ(pc.Os().LastError(), winerr::DiskFull);
    EXPECT_EQ(SplitLines(f.DownloadFailedMessage("탈보나", "big.dat")).back(), "C: 드라이브의 공간이 부족합니다(5MB 더 필요합니다).");
    int shortages = 0, errors = 0;
    for (const std::string& line : SplitLines(pc.SetupLog("D:\\Shop\\"))) {
        if (line.rfind("Err ", 0) != 0) continue;
        ++errors;
        // Cuts off the log tag so that the whole remaining text is compared, not just a part of
        // it. Were "> " missing, npos + 2 would wrap to 1 and the comparison would simply fail.
        const std::string text = line.substr(line.find("> ") + 2);
        shortages += text == "C:드라이브 용량이 부족합니다(5MB 부족).";
    }
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(shortages, 3) << pc.SetupLog("D:\\Shop\\");
    // The length from the HEAD is enough to refuse the file, so no attempt gets as far as a GET.
    for (const std::string& line : server.Requests()) EXPECT_NE(line.rfind("GET ", 0), 0u) << "nothing fetched: " << line;
}

// The counterpart of the unknown length test on the small drive: the same body and fault, but the
// PC keeps its default drives, so a missing length alone is no reason to refuse.
TEST_F(DownloadTest, ABodyOfUnknownLengthIsSavedWhenThereIsRoom) {
    server.PutProduct("stream.dat", std::string(1 << 20, 's'));
    server.SetFaults(R"({"stream.dat": {"nolength": true}})");
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "stream.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\stream.dat").size(), size_t{1} << 20);
}

// Only the first folder of an entry is dropped locally: a/b/c.dll becomes b\c.dll, and the folder
// b is created on the way.
TEST_F(DownloadTest, AnEntryWithAFurtherSubPathKeepsItBelowTheFolder) {
    server.PutProduct("a/b/c.dll", "deep");
    EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "a/b/c.dll", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\b\\c.dll"), "deep");
}

// Downloads from an https:// server of ours with throw-away certificates (made once for the suite); a
// PC trusts the test root through its trusted-roots.pem.
class HttpsDownloadTest : public ::testing::Test {
protected:
    // Static because GoogleTest calls it once, before the first test of the suite and without a
    // fixture object. The certificates are therefore shared and must not be changed by a test.
    static void SetUpTestSuite() { certificates_ = new testing::TestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates_;
        // Cleared so that no dangling pointer is left once the suite has ended.
        certificates_ = nullptr;
    }
    static testing::TestCertificates* certificates_;
};
// A static data member that is not inline needs this one definition outside the class.
testing::TestCertificates* HttpsDownloadTest::certificates_ = nullptr;

// Each refused certificate says its own problem under the download message and in the log line, which
// names the URL, the problem and libcurl's own words; a certificate the PC trusts downloads.
TEST_F(HttpsDownloadTest, ACertificateTheStorePcRefusesIsNamedAsSuch) {
    // The three Korean sentences are what the operator reads, with %s replaced by the server's
    // base URL. They name an unknown issuer, a wrong host name and a date outside the validity
    // period.
    const std::string issuer = "업데이트 서버(%s)의 인증서를 발급한 기관을 이 PC가 신뢰하지 않습니다.";
    const std::string host = "업데이트 서버(%s)의 인증서가 다른 서버 이름으로 발급되었습니다.";
    const std::string dates = "업데이트 서버(%s)의 인증서가 만료되었거나 아직 유효하지 않습니다. PC의 날짜와 시간을 확인하십시오.";
    // These log texts end inside an open bracket, and each row adds libcurl's words and the
    // closing one. The curl error is 60 in every refused case, so only the text tells the problems
    // apart. The wording comes from libcurl and its TLS library, and another build of them may
    // change it.
    const std::string untrusted = "the server's certificate is not from an issuer among the PC's trusted roots (curl error 60: ";
    const std::string otherHost = "the server's certificate was made for another host name (curl error 60: ";
    const std::string outside = "the server's certificate is expired or not yet valid by the PC's date and time (curl error 60: ";
    const struct {
        const char* server;
        bool pcTrustsTheRoot;
        std::string reason;  // empty: the download succeeds
        std::string logged;
    } cases[] = {
        {"trusted", true, "", ""},
        // Without trusted-roots.pem the PC trusts the host's roots, which know nothing of the test root
        // that this server sends with its own certificate.
        {"trusted", false, issuer, untrusted + "SSL certificate problem: self-signed certificate in certificate chain)"},
        {"untrusted", true, issuer, untrusted + "SSL certificate problem: unable to get local issuer certificate)"},
        {"wrong-name", true, host, otherHost + "SSL: no alternative certificate subject name matches target host name 'localhost')"},
        {"expired", true, dates, outside + "SSL certificate problem: certificate has expired)"},
        {"not-yet-valid", true, dates, outside + "SSL certificate problem: certificate is not yet valid)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + (c.pcTrustsTheRoot ? "" : ", the host's roots"));
        SimPc pc;
        // Each row has its own PC and server, so a root copied for one case cannot make the next
        // one trusted. The file is put in place before the form is created.
        if (c.pcTrustsTheRoot) fs::copy_file(certificates_->Root(), pc.Folder() + "/trusted-roots.pem");
        UpdateServer server("", "", certificates_->Server(c.server));
        server.PutProduct("Velmora.exe", "back office", kServerTime);
        TSetupMainForm& f = pc.Form();
        f.Config.UpdateBaseUrl = server.BaseUrl();
        f.SourceFolder = "C:\\Work\\";
        f.SetupFolderEdit.Text = "D:\\Shop\\";

        const bool fetched = f.HTTPDownloadFile("InstallProgram", "", "Velmora.exe", false, "", "");
        // Asked for after a success as well: the message then has no second line, which shows that
        // no reason is made up.
        const std::string message = f.DownloadFailedMessage("탈보나", "Velmora.exe");
        const std::vector<std::string> lines = SplitLines(pc.SetupLog("D:\\Shop\\"));
        if (c.reason.empty()) {
            EXPECT_TRUE(fetched);
            EXPECT_EQ(pc.ReadFile("C:\\Work\\Velmora.exe"), "back office");
            EXPECT_EQ(message, "탈보나 파일(Velmora.exe)을 다운로드 하지 못해 설치를 진행할 수 없습니다.");
            continue;
        }
        EXPECT_FALSE(fetched);
        EXPECT_FALSE(pc.Exists("C:\\Work\\Velmora.exe"));
        // The certificate is checked during the TLS handshake, before any HTTP request is sent, so
        // the server's list stays empty.
        EXPECT_TRUE(server.Requests().empty()) << "no request goes over a refused connection";
        const std::string reason = FormatText(c.reason, {server.BaseUrl()});
        EXPECT_EQ(message, "탈보나 파일(Velmora.exe)을 다운로드 하지 못해 설치를 진행할 수 없습니다.\r\n" + reason);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("Err ", 0), 0u) << lines.back();
        // The expected order within the line is the URL, the problem with curl's words, the
        // Windows error and then the operator's sentence.
        EXPECT_NE(lines.back().find(server.ProductUrl("Velmora.exe") + ": " + c.logged + " (오류 59) " + reason),
                  std::string::npos)
            << lines.back();
    }
}

// UrlOrigin lower-cases the scheme and host and fills in port 80, so that equal servers compare
// equal as text. It gives an empty string for a URL with user information, another scheme or no
// host. ResolveLocation handles the four forms of a redirect target: beside the current file, from
// the server's root, on another host with the same scheme, and a complete URL.
TEST(RedirectRules, OriginsAndLocations) {
    EXPECT_EQ(UrlOrigin("http://Host:84/FTP/x"), "http://host:84");
    EXPECT_EQ(UrlOrigin("http://host/x"), "http://host:80");
    EXPECT_EQ(UrlOrigin("HTTP://host:80"), "http://host:80");
    EXPECT_EQ(UrlOrigin("http://host:84@evil:84/x"), "");
    EXPECT_EQ(UrlOrigin("ftp://host/x"), "");
    EXPECT_EQ(UrlOrigin("/relative"), "");
    EXPECT_EQ(ResolveLocation("http://h:84/a/b/c.dat", "d.dat"), "http://h:84/a/b/d.dat");
    EXPECT_EQ(ResolveLocation("http://h:84/a/b/c.dat", "/x/y.dat"), "http://h:84/x/y.dat");
    EXPECT_EQ(ResolveLocation("http://h:84/a/c.dat", "//other/z"), "http://other/z");
    EXPECT_EQ(ResolveLocation("http://h:84/a/c.dat", "http://other:84/z"), "http://other:84/z");
}

// Only a full path with a drive and backslash, or a network share, counts as a folder. "E:Bundle"
// is refused because Windows resolves it against that drive's current directory, and "|" because
// it cannot occur in a Windows file name.
TEST(LocalSourceRules, AFolderOnThePcStandsInForTheServer) {
    struct Case {
        const char* address;
        bool folder;
    } cases[] = {{"E:\\Bundle", true},          {"\\\\nas\\share\\Bundle\\", true}, {"http://host:84", false},
                 {"Bundle", false},               {"E:Bundle", false},              {"E:\\Bun|dle", false},
                 {"\\\\?\\E:\\Bundle", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(LocalSourceFolder(c.address), c.folder) << c.address;
    // Settings build a folder's "URL" as for a server; the file it names has one separator each time.
    EXPECT_EQ(LocalSourcePath("E:\\Bundle\\/FTP/Update/Common/Setup/", "7za.exe"), "E:\\Bundle\\FTP\\Update\\Common\\Setup\\7za.exe");
    EXPECT_EQ(LocalSourcePath("E:\\Bundle/FTP/Update/ZentraVelmora/Setup/", "FORM/Receipt.frm"),
              "E:\\Bundle\\FTP\\Update\\ZentraVelmora\\Setup\\FORM\\Receipt.frm");
    // The two backslashes that open a share path have to survive while the other separators are
    // reduced to one.
    EXPECT_EQ(LocalSourcePath("\\\\nas\\share/FTP/", "a.dat"), "\\\\nas\\share\\FTP\\a.dat");
}

// The folder is made before anything else happens, so no HEAD is sent and the window keeps its
// system menu. HTTPDownload reports this with an empty list, which a caller must tell apart from a
// list of failures.
TEST_F(DownloadTest, AFolderThatCannotBeCreatedGivesNoResult) {
    server.PutProduct("a.dat", "a");
    f().CloseButton.Caption = "닫기";
    EXPECT_TRUE(f().HTTPDownload("InstallProgram", "", {"a.dat"}, false, "", "Q:\\Nowhere").empty());
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "a.dat", false, "", "Q:\\Nowhere"));
    EXPECT_EQ(Requests("HEAD"), 0);
    EXPECT_TRUE(f().SystemMenu) << "the window was not touched";
}

// The whole list is checked before the first request, so one bad entry also fails good.dat. The
// entries cover a missing name, climbing out with "..", a drive or root inside the path, an
// alternate data stream, and device names, which Windows reserves even with an extension. Error
// 123 is the Windows code for an invalid name.
TEST_F(DownloadTest, RefusesEntriesThatWouldWriteOutsideTheFolder) {
    const char* entries[] = {"", "DLL/", "a/../../evil.dll", "a/C:evil.dll", "a/CON", "a/nul.txt", "a/x.dll:stream",
                             "a/\\Windows\\evil.dll", "a/COM1.log"};
    for (const char* entry : entries) {
        const THTTPResult result = f().HTTPDownload("InstallProgram", "", {"good.dat", entry}, false, "", "");
        EXPECT_EQ(result, (THTTPResult{false, false})) << entry;
        EXPECT_EQ(pc.Os().LastError(), 123u) << entry;
    }
    // Checked after the loop, so it covers the requests of all the entries together.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(pc.Exists("C:\\Work\\good.dat"));
}

TEST(DownloadRules, LocalNamesAndUrls) {
    EXPECT_EQ(LocalFileName("DLL/midas.dll"), "midas.dll");
    EXPECT_EQ(LocalFileName("a/b/c.dll"), "b/c.dll");
    EXPECT_EQ(LocalFileName("Velmora.exe"), "Velmora.exe");
    EXPECT_TRUE(SafeLocalFileName("매뉴얼.chm"));
    EXPECT_TRUE(SafeLocalFileName("sub/c.dll"));
    // Each UTF-8 byte of a Korean letter is percent-encoded, so one letter becomes three groups,
    // and the space becomes %20. The slash stays, as it separates the folder from the name.
    EXPECT_EQ(EntryUrl("http://h:84/FTP/", "DLL/매 뉴.chm"), "http://h:84/FTP/DLL/%EB%A7%A4%20%EB%89%B4.chm");
}

}  // namespace
}  // namespace talvona
