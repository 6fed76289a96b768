// How files travel from the update server: one kept-alive connection, transfers continued after a drop,
// redirects of the GET, pauses between attempts, a cancel during a stall and the reason of a failure.
#include "services/http_download.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "host/sim/operator_driver.h"
#include "base/text.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

constexpr std::time_t kServerTime = 1734220800;  // 2024-12-15 00:00:00 UTC

// A body whose every byte depends on its offset, so that a piece in the wrong place shows.
std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 61);
    return bytes;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().SourceFolder = "C:\\Work\\";
        f().SetupFolderEdit.Text = "D:\\Shop\\";
    }
    TSetupMainForm& f() { return pc.Form(); }
    std::string Log() { return pc.SetupLog("D:\\Shop\\"); }
    std::vector<std::string> Gets() {
        std::vector<std::string> gets;
        for (const std::string& line : server.Requests()) {
            if (line.rfind("GET ", 0) == 0) gets.push_back(line);
        }
        return gets;
    }
    int CountErrors() {
        int errors = 0;
        for (const std::string& line : SplitLines(Log())) errors += line.rfind("Err ", 0) == 0;
        return errors;
    }
    static std::string ProductPath(const std::string& name) { return std::string("/") + UpdateServer::kProductFolder + "/" + name; }
    SimPc pc;
    UpdateServer server{""};
};

TEST_F(TransferTest, TwoKeptAliveConnectionsCarryTheHeadsAndGetsOfTheWholeRun) {
    server.PutProduct("a.dat", "first");
    server.PutProduct("b.dat", std::string(300000, 'b'));
    server.PutCommon("c.dat", "common");
    ASSERT_EQ(f().HTTPDownload("InstallProgram", "", {"a.dat", "b.dat"}, false, "", ""), (THTTPResult{true, true}));
    ASSERT_TRUE(f().HTTPDownloadFile("InstallEtc", "", "c.dat", false, f().Config.CommonFolderUrl(), ""));
    EXPECT_EQ(server.Requests().size(), 6u);
    EXPECT_EQ(server.Connections(), 2) << "the run's connection, and the one b.dat's HEAD went ahead on during a.dat's GET";

    // A server that ends the connection after a body (no Content-Length) gets a new one, unnoticed.
    server.PutProduct("stream.dat", "until the connection closes");
    server.SetFaults(R"({"stream.dat": {"nolength": true}})");
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "stream.dat", false, "", ""));
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "a.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\stream.dat"), "until the connection closes");
    EXPECT_EQ(server.Connections(), 4) << "the server closed after the HEAD and after the GET of stream.dat";
    EXPECT_EQ(Log().find("Err "), std::string::npos) << Log();
}

TEST_F(TransferTest, TheNextFilesHeadGoesAheadDuringTheGetAndCountsAsItsFirstAttempt) {
    const struct {
        const char* name;
        const char* fault;  // the server's rule for b.dat
        bool present;       // b.dat is on the server
        THTTPResult result;
        int heads;          // HEADs of b.dat
        int errors;         // error lines the log gains
        uint32_t lastError;
    } cases[] = {
        {"answered", "{}", true, {true, true}, 1, 0, 0},
        {"failed once, then retried", R"({"status": 500, "times": 1, "on": "HEAD"})", true, {true, true}, 2, 1, 0},
        {"failing", R"({"status": 500, "on": "HEAD"})", true, {true, false}, 3, 3, 59},
        {"missing", "{}", false, {true, false}, 1, 1, 2},
        {"redirected", R"({"redirect": "/FTP/Update/ZentraVelmora/Setup/moved.dat", "on": "HEAD"})", true, {true, true}, 1, 0, 0},
        // No answer at all is no attempt: the HEAD is sent again at once, as if it had not gone ahead.
        {"unanswered", R"({"drop": true, "on": "HEAD", "times": 1})", true, {true, true}, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc.Os().SetLastError(0);
        server.PutProduct("a.dat", std::string(300000, 'a'));
        server.PutProduct("c.dat", "c");
        server.PutProduct("moved.dat", "the redirect's target");
        const std::string served = c.present ? server.PutProduct("b.dat", "b's own bytes") : "";
        server.SetFaults(std::string(R"({"b.dat": )") + c.fault + "}");
        const size_t before = server.Requests().size();
        const int errorsBefore = CountErrors();
        const int64_t sleptBefore = pc.Os().SleptMs();

        EXPECT_EQ(f().HTTPDownload("InstallProgram", "", {"a.dat", "b.dat", "c.dat"}, false, "", ""),
                  (THTTPResult{c.result[0], c.result[1], c.result[1]}));

        std::vector<std::string> requests = server.Requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
        int heads = 0;
        for (const std::string& line : requests) heads += line.rfind("HEAD " + ProductPath("b.dat") + " ", 0) == 0;
        EXPECT_EQ(heads, c.heads);
        EXPECT_EQ(pc.Os().LastError(), c.lastError);
        EXPECT_EQ(CountErrors() - errorsBefore, c.errors) << Log();
        if (c.errors == 0) EXPECT_EQ(pc.Os().SleptMs(), sleptBefore) << "no pause before an attempt";
        ASSERT_GE(requests.size(), 3u);
        EXPECT_EQ(requests[2].rfind("HEAD " + ProductPath("b.dat") + " ", 0), 0u) << "after a.dat's GET: " << requests[2];
        if (c.result[1]) {
            EXPECT_EQ(pc.ReadFile("C:\\Work\\b.dat"), "b's own bytes");
        } else {
            for (const std::string& line : requests) EXPECT_EQ(line.find("c.dat"), std::string::npos) << line;
        }
        server.SetFaults("{}");
        if (!served.empty()) std::filesystem::remove(served);
        for (const char* local : {"C:\\Work\\b.dat", "C:\\Work\\c.dat"}) pc.Os().DeleteFile(local);
    }
    EXPECT_EQ(server.Connections(), 3) << "both kept alive from one case to the next; one more after the dropped HEAD";
}

TEST_F(TransferTest, TheNextHeadGoesAheadOnlyWhenLittleOfTheBodyIsLeft) {
    // On a line of one queue the HEAD's answer waits behind the body still to come: sent while most of a
    // large body is outstanding it would wait past its time-out. The first GET of big.7z is cut early,
    // so its HEAD-ahead may only go during the continuation, near the end.
    constexpr size_t kSize = 2 << 20;
    server.PutProduct("big.7z", Pattern(kSize, 'g'));
    server.PutProduct("next.dat", "next");
    server.SetFaults(R"({"big.7z": {"short": 65536, "times": 1}})");
    ASSERT_EQ(f().HTTPDownload("InstallProgram", "", {"big.7z", "next.dat"}, false, "", ""), (THTTPResult{true, true}));
    const std::vector<std::string> expected = {
        "HEAD " + ProductPath("big.7z") + " 200 0",
        "GET " + ProductPath("big.7z") + " 200 65536",
        "GET " + ProductPath("big.7z") + " 206 " + std::to_string(kSize - 65536),
        "HEAD " + ProductPath("next.dat") + " 200 0",
        "GET " + ProductPath("next.dat") + " 200 4",
    };
    EXPECT_EQ(server.Requests(), expected);
    EXPECT_EQ(CountErrors(), 1) << "the cut body only: " << Log();
}

TEST_F(TransferTest, ASmallFilesGetSendsTheNextHeadBeforeItsFirstByte) {
    // Sent only at the small body's first byte, the HEAD would answer a round trip later, after that body
    // has ended, and the next GET would wait for it. The server holds small.dat's answer back for a while:
    // the HEAD of next.dat must reach it meanwhile.
    server.PutProduct("small.dat", "small");
    server.PutProduct("next.dat", "next");
    server.SetFaults(R"({"small.dat": {"delay": 0.5, "on": "GET"}})");
    ASSERT_EQ(f().HTTPDownload("InstallProgram", "", {"small.dat", "next.dat"}, false, "", ""), (THTTPResult{true, true}));
    const std::vector<std::string> expected = {
        "HEAD " + ProductPath("small.dat") + " 200 0",
        "HEAD " + ProductPath("next.dat") + " 200 0",
        "GET " + ProductPath("small.dat") + " 200 5",
        "GET " + ProductPath("next.dat") + " 200 4",
    };
    EXPECT_EQ(server.Requests(), expected);
    EXPECT_EQ(pc.ReadFile("C:\\Work\\next.dat"), "next");
    EXPECT_EQ(CountErrors(), 0) << Log();
}

TEST_F(TransferTest, ADroppedTransferContinuesWhereItStoppedUnlessTheFileChanged) {
    constexpr size_t kSize = 2 << 20;
    constexpr size_t kCut = kSize / 2;
    const std::string original = Pattern(kSize, 'a');
    const std::string changed = Pattern(kSize, 'k');
    const struct {
        const char* name;
        const char* file;
        // What happens on the server during the pause before the second attempt.
        std::function<void(UpdateServer&)> meanwhile;
        std::string secondGet;  // the server's log line of the second GET
        const std::string& expected;
    } cases[] = {
        {"resumed", "resumed.7z", [](UpdateServer&) {}, "206 " + std::to_string(kSize - kCut), original},
        {"changed on the server", "changed.7z",
         [&](UpdateServer& s) { s.PutProduct("changed.7z", changed, kServerTime + 60); },
         "200 " + std::to_string(kSize), changed},
        {"server ignores Range", "norange.7z", [](UpdateServer& s) { s.SetFaults(R"({"norange.7z": {"norange": true}})"); },
         "200 " + std::to_string(kSize), original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.file;
        server.PutProduct(name, original, kServerTime);
        server.SetFaults("{\"" + name + "\": {\"short\": " + std::to_string(kCut) + ", \"times\": 1}}");
        bool done = false;
        const int64_t sleptBefore = pc.Os().SleptMs();
        pc.Os().SetMessageHook([&] {
            if (!done && pc.Os().SleptMs() > sleptBefore) {
                c.meanwhile(server);
                done = true;
            }
        });
        ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", name, false, "", ""));
        EXPECT_TRUE(pc.ReadFile("C:\\Work\\" + name) == c.expected) << "the saved file is not the expected whole";
        const std::vector<std::string> gets = Gets();
        ASSERT_GE(gets.size(), 2u);
        EXPECT_EQ(gets[gets.size() - 2], "GET " + ProductPath(name) + " 200 " + std::to_string(kCut));
        EXPECT_EQ(gets.back(), "GET " + ProductPath(name) + " " + c.secondGet);
        EXPECT_FALSE(pc.Exists("C:\\Work\\" + name + ".part"));
        pc.Os().SetMessageHook(nullptr);
    }
    EXPECT_NE(Log().find("1048576바이트부터 이어 받았습니다."), std::string::npos) << Log();
}

// A file that changed on the server without a new date, between the cut GET and its continuation: the
// rest belongs to a file of another length, so it is fetched whole again.
TEST_F(TransferTest, AContinuationOfAFileOfAnotherLengthIsRefused) {
    const std::string original = Pattern(400000, 'o');
    const std::string longer = Pattern(500000, 'l');
    server.PutProduct("grown.7z", original, kServerTime);
    server.SetFaults(R"({"grown.7z": {"short": 200000, "times": 1}})");
    bool replaced = false;
    const int64_t sleptBefore = pc.Os().SleptMs();
    pc.Os().SetMessageHook([&] {
        if (!replaced && pc.Os().SleptMs() > sleptBefore) {
            server.PutProduct("grown.7z", longer, kServerTime);
            replaced = true;
        }
    });
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "grown.7z", false, "", ""));
    pc.Os().SetMessageHook(nullptr);
    EXPECT_TRUE(pc.ReadFile("C:\\Work\\grown.7z") == longer) << "the saved file is not the server's whole";
    const std::vector<std::string> expected = {
        "GET " + ProductPath("grown.7z") + " 200 200000",
        "GET " + ProductPath("grown.7z") + " 206 300000",
        "GET " + ProductPath("grown.7z") + " 200 500000",
    };
    EXPECT_EQ(Gets(), expected);
    EXPECT_EQ(CountErrors(), 2) << Log();
    EXPECT_NE(Log().find("answered 206 with a part of a file of 500000 bytes, not of 400000 bytes"), std::string::npos) << Log();
}

// The HEAD may be answered for another file than the GET (a server or proxy that moves them apart): the
// GET's own length counts and the difference is logged.
TEST_F(TransferTest, TheGetsOwnLengthWinsOverTheHeads) {
    const struct {
        const char* name;
        size_t headSize, getSize;
    } cases[] = {
        {"the GET's file shorter", 300000, 1000},
        {"the GET's file longer", 1000, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = Pattern(c.getSize, 'x');
        server.PutProduct("x.exe", own, kServerTime);
        server.PutProduct("x_old.exe", Pattern(c.headSize, 'o'), kServerTime);
        server.SetFaults(R"({"x.exe": {"redirect": "x_old.exe", "on": "HEAD"}})");
        const int errorsBefore = CountErrors();
        EXPECT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "x.exe", false, "", ""));
        EXPECT_TRUE(pc.ReadFile("C:\\Work\\x.exe") == own) << "the saved file is not the GET's";
        EXPECT_FALSE(pc.Exists("C:\\Work\\x.exe.part"));
        EXPECT_EQ(CountErrors(), errorsBefore) << Log();
        EXPECT_NE(Log().find(FormatText("x.exe: 받은 파일의 길이(%s바이트)가 HEAD가 알린 길이(%s바이트)와 다릅니다.",
                                        {std::to_string(c.getSize), std::to_string(c.headSize)})),
                  std::string::npos)
            << Log();
        pc.Os().DeleteFile("C:\\Work\\x.exe");
        server.SetFaults("{}");
    }
}

TEST_F(TransferTest, AResumedTransferStillCountsAsAnAttempt) {
    // Every GET is cut at the same byte: the continuations bring nothing, and the third attempt ends it.
    server.PutProduct("cut.7z", Pattern(100000, 'c'));
    server.SetFaults(R"({"cut.7z": {"short": 40000}})");
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "cut.7z", false, "", ""));
    EXPECT_EQ(Gets().size(), 3u);
    EXPECT_EQ(pc.Os().LastError(), winerr::NetUnexpected);
    EXPECT_FALSE(pc.Exists("C:\\Work\\cut.7z.part"));
}

// Whatever fails, and wherever (the HEAD, the GET, a continuation, the connection itself), each failed
// attempt is one request on the server and one error line in the log, three at most; the HEAD sent ahead
// for the next file is the one request more.
TEST_F(TransferTest, EveryFailedAttemptIsOneRequestAndOneErrorLine) {
    const struct {
        const char* name;
        const char* fault;  // the server's rule for b.dat
        bool ok;
        int heads, gets;    // the requests of b.dat that reach the server
        int errors;
    } cases[] = {
        {"GET dropped once", R"({"drop": true, "on": "GET", "times": 1})", true, 1, 2, 1},
        {"GET always dropped", R"({"drop": true, "on": "GET"})", false, 1, 3, 3},
        {"GET cut once, then continued", R"({"short": 100, "times": 1})", true, 1, 2, 1},
        {"GET always cut", R"({"short": 100})", false, 1, 3, 3},
        {"HEAD always dropped", R"({"drop": true, "on": "HEAD"})", false, 4, 0, 3},
        {"HEAD always failing", R"({"status": 500, "on": "HEAD"})", false, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.PutProduct("a.dat", std::string(1000, 'a'));
        const std::string served = server.PutProduct("b.dat", Pattern(300000, 'b'));
        server.SetFaults(std::string(R"({"b.dat": )") + c.fault + "}");
        const size_t before = server.Requests().size();
        const int errorsBefore = CountErrors();

        EXPECT_EQ(f().HTTPDownload("InstallProgram", "", {"a.dat", "b.dat"}, false, "", ""), (THTTPResult{true, c.ok}));

        std::vector<std::string> requests = server.Requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
        int heads = 0, gets = 0;
        for (const std::string& line : requests) {
            heads += line.rfind("HEAD " + ProductPath("b.dat") + " ", 0) == 0;
            gets += line.rfind("GET " + ProductPath("b.dat") + " ", 0) == 0;
        }
        EXPECT_EQ(heads, c.heads);
        EXPECT_EQ(gets, c.gets);
        EXPECT_EQ(CountErrors() - errorsBefore, c.errors) << Log();
        if (c.ok) EXPECT_TRUE(pc.ReadFile("C:\\Work\\b.dat") == Pattern(300000, 'b'));
        server.SetFaults("{}");
        for (const char* local : {"C:\\Work\\a.dat", "C:\\Work\\b.dat"}) pc.Os().DeleteFile(local);
    }
}

TEST_F(TransferTest, TheGetAsksForTheEntrysOwnUrlAndFollowsItsOwnRedirectsWithinTheServer) {
    server.PutProduct("entry.dat", "the entry's own");
    server.PutProduct("target.dat", "the redirect's target");
    server.SetFaults(R"({"entry.dat": {"redirect": "target.dat", "on": "HEAD"},
                         "moved.dat": {"redirect": "target.dat", "on": "GET"},
                         "away.dat": {"redirect": "http://127.0.0.2:9/x.dat", "on": "GET"}})");
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "entry.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\entry.dat"), "the entry's own");
    server.PutProduct("moved.dat", std::string(100, 'n'));
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "moved.dat", false, "", ""));
    EXPECT_EQ(pc.ReadFile("C:\\Work\\moved.dat"), "the redirect's target");
    server.PutProduct("away.dat", "never sent");
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "away.dat", false, "", ""));
    EXPECT_FALSE(pc.Exists("C:\\Work\\away.dat"));
    EXPECT_NE(Log().find("다른 서버로의 이동을 따르지 않습니다: http://127.0.0.2:9/x.dat"), std::string::npos);
}

TEST_F(TransferTest, ACopyWithTheServersDateAndSizeIsUsedAsItIs) {
    server.PutProduct("kept.7z", "server copy", kServerTime + 1);  // an odd second
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "kept.7z", true, "", ""));
    ASSERT_EQ(Gets().size(), 1u);
    // A later call (or run) meets the copy the first one left.
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "kept.7z", true, "", ""));
    EXPECT_EQ(Gets().size(), 1u) << "fetched again";
    EXPECT_EQ(pc.ReadFile("C:\\Work\\kept.7z"), "server copy");
}

TEST_F(TransferTest, AttemptsArePausedOneThenThreeSecondsOnTheSimulatedClock) {
    server.PutProduct("flaky.dat", "ok");
    server.SetFaults(R"({"flaky.dat": {"status": 503, "times": 2, "on": "HEAD"}})");
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "flaky.dat", false, "", ""));
    EXPECT_EQ(pc.Os().SleptMs(), 1000 + 3000);
    // The window is served during the pause: the operator's close ends the wait and the download.
    server.PutProduct("down.dat", "never");
    server.SetFaults(R"({"down.dat": {"status": 503}})");
    const int64_t before = pc.Os().SleptMs();
    pc.Os().SetMessageHook([&] {
        if (pc.Os().SleptMs() - before >= 500) f().CloseButton.Click();
    });
    EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", "down.dat", false, "", ""));
    EXPECT_EQ(pc.Os().SleptMs() - before, 500);
    EXPECT_TRUE(f().Downloads.DownloadCancelled);
    int heads = 0;
    for (const std::string& line : server.Requests()) heads += line.rfind("HEAD " + ProductPath("down.dat"), 0) == 0;
    EXPECT_EQ(heads, 1);
    EXPECT_NE(Log().find("작업자가 창을 닫아 다운로드를 취소했습니다: down.dat"), std::string::npos);
}

TEST(TransferStall, ACancelIsAnsweredWhileTheServerSendsNothing) {
    UpdateServer server("");
    server.PutProduct("stalled.7z", std::string(1 << 20, 's'));
    server.SetFaults(R"({"stalled.7z": {"delay": 30, "on": "GET"}})");
    SimPc pc;
    // The operator closes the window as soon as the GET is under way, before any byte has come.
    pc.Script("during stalled.7z after 0 close");
    TSetupMainForm& f = pc.Form();
    f.Config.UpdateBaseUrl = server.BaseUrl();
    f.SourceFolder = "C:\\Work\\";
    f.SetupFolderEdit.Text = "D:\\Shop\\";
    sim::WatchTransfers(f, pc.Os());
    EXPECT_FALSE(f.HTTPDownloadFile("InstallProgram", "", "stalled.7z", false, "", ""));
    EXPECT_TRUE(f.Downloads.DownloadCancelled);
    // The server logs the GET once its delay is over: the call ended long before that.
    for (const std::string& line : server.Requests()) EXPECT_NE(line.rfind("GET ", 0), 0u) << line;
    EXPECT_FALSE(pc.Exists("C:\\Work\\stalled.7z.part"));
}

TEST(PartialAnswer, IsOnlyTheRestOfTheFileFromTheByteAskedFor) {
    const struct {
        int status;
        int64_t resumedFrom, resumeFrom, total, fileLength;
        const char* problem;
    } cases[] = {
        {200, 0, 0, 4000, 4000, ""},
        {200, 0, 1000, 5000, 4000, ""},  // the whole file again, as a server that ignores Range sends it
        {206, 1000, 1000, 4000, 4000, ""},
        {206, 1000, 1000, 4000, -1, ""},
        {206, 0, 0, 4000, 4000, "answered 206 (a part of the file) to a request for the whole file"},
        {206, 0, 1000, 4000, 4000, "answered 206 with a part that does not start at byte 1000, which was asked for"},
        {206, 1000, 1000, 5000, 4000, "answered 206 with a part of a file of 5000 bytes, not of 4000 bytes"},
    };
    for (const auto& c : cases) {
        HttpResponse get;
        get.status = c.status;
        get.resumedFrom = c.resumedFrom;
        get.contentLength = c.total;
        EXPECT_EQ(PartialAnswerProblem(get, c.resumeFrom, c.fileLength), c.problem) << c.status << " " << c.resumeFrom;
    }
}

// A proxy or server that answers with a part of the file (206) where the whole or the rest was asked for
// never gets that part installed as the file: each such answer is a failed attempt.
TEST_F(TransferTest, APartOfTheFileIsNeverInstalledAsTheFile) {
    constexpr size_t kSize = 400000;
    const std::string original = Pattern(kSize, 'p');
    const struct {
        const char* file;
        const char* firstFault;  // the first GET's; the rest get the partial answer
        const char* logged;
    } cases[] = {
        {"whole.exe", nullptr, "answered 206 (a part of the file) to a request for the whole file"},
        {"resumed.exe", R"({"short": 200000, "times": 1})", "answered 206 with a part that does not start at byte 200000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        server.PutProduct(name, original, kServerTime);
        const std::string partial = "{\"" + name + "\": {\"partial\": 100, \"from\": 5}}";
        server.SetFaults(c.firstFault ? "{\"" + name + "\": " + c.firstFault + "}" : partial);
        bool switched = c.firstFault == nullptr;
        const int64_t sleptBefore = pc.Os().SleptMs();
        pc.Os().SetMessageHook([&] {
            if (!switched && pc.Os().SleptMs() > sleptBefore) {
                server.SetFaults(partial);
                switched = true;
            }
        });
        const int errorsBefore = CountErrors();
        EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", name, false, "", ""));
        pc.Os().SetMessageHook(nullptr);
        EXPECT_FALSE(pc.Exists("C:\\Work\\" + name));
        EXPECT_FALSE(pc.Exists("C:\\Work\\" + name + ".part"));
        EXPECT_EQ(Gets().size() % 3, 0u) << "three attempts";
        EXPECT_EQ(CountErrors() - errorsBefore, 3);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
}

TEST_F(TransferTest, AFailureSaysWhyBelowTheDownloadMessageAndLogsTheUrlAndCode) {
    const std::string unreachable = "http://127.0.0.1:1";
    const struct {
        const char* name;
        const char* fault;
        bool serverDown;
        std::string reason;
        uint32_t code;
    } cases[] = {
        {"down.dat", "{}", true, "설정의 주소(" + unreachable + ")에서 업데이트 서버에 연결할 수 없습니다.", 59},
        {"missing.dat", "{}", false, "업데이트 서버에 이 파일이 없습니다.", 2},
        {"broken.dat", R"({"broken.dat": {"status": 500}})", false, "업데이트 서버가 오류로 답했습니다(HTTP 500).", 59},
        {"cut.dat", R"({"cut.dat": {"short": 1}})", false, "업데이트 서버가 파일을 제대로 보내지 않았습니다.", 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f().Config.UpdateBaseUrl = c.serverDown ? unreachable : server.BaseUrl();
        if (!c.serverDown && std::string(c.name) != "missing.dat") server.PutProduct(c.name, "xyz");
        server.SetFaults(c.fault);
        EXPECT_FALSE(f().HTTPDownloadFile("InstallProgram", "", c.name, false, "", ""));
        EXPECT_EQ(pc.Os().LastError(), c.code);
        EXPECT_EQ(f().DownloadFailedMessage("탈보나", c.name),
                  "탈보나 파일(" + std::string(c.name) + ")을 다운로드 하지 못해 설치를 진행할 수 없습니다.\r\n" + c.reason);
        // The last error line of the call names the URL, the error code and the reason.
        const std::vector<std::string> lines = SplitLines(Log());
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        EXPECT_EQ(last.rfind("Err ", 0), 0u) << last;
        EXPECT_NE(last.find(f().Config.ProductFolderUrl() + c.name + ": "), std::string::npos) << last;
        EXPECT_NE(last.find(" (오류 " + std::to_string(c.code) + ") " + c.reason), std::string::npos) << last;
    }
    f().Config.UpdateBaseUrl = server.BaseUrl();
    server.PutProduct("fine.dat", "x");
    ASSERT_TRUE(f().HTTPDownloadFile("InstallProgram", "", "fine.dat", false, "", ""));
    EXPECT_EQ(f().DownloadFailedMessage("탈보나", "fine.dat"), "탈보나 파일(fine.dat)을 다운로드 하지 못해 설치를 진행할 수 없습니다.");
}

}  // namespace
}  // namespace talvona
