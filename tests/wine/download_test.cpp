// The setup's download through WinHTTP from the test update server into a folder of the Wine drive:
// what lands on disk, the date check as the server's request log shows it, and the last error of a
// missing file and of a broken transfer.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "app/main_form.h"
#include "base/text.h"
#include "win32_support/test_files.h"

namespace talvona::wine {
namespace {

const LocalTime kServerDate{2024, 3, 5, 10, 20, 30, 0};

// A body larger than one read buffer of the layer, with bytes of every value.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class WineDownload : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = TestServer::Open(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        // Started as the program starts it, so that the form's captions (one of which marks the download
        // that keeps no server date) are what they are in a run.
        form_.Config.UpdateBaseUrl = server_->BaseUrl();
        form_.Start();
        ASSERT_FALSE(form_.Terminated) << Describe(os_.boxes);
        os_.boxes.clear();
        target_ = folder_.Path() + "받은 파일\\";
    }

    std::vector<bool> Download(const std::vector<std::string>& entries, bool dateCheck) {
        const std::vector<bool> result = form_.HTTPDownload("WineDownload", "", entries, dateCheck, server_->ProductUrl(), target_);
        lastError_ = os_.LastError();
        return result;
    }

    RecordingPlatform os_;
    TSetupMainForm form_{os_};
    DriveFolder folder_;
    std::optional<TestServer> server_;
    std::string target_;
    uint32_t lastError_ = 0;
};

TEST_F(WineDownload, FilesOfEveryKindLandWholeAndTakeTheServerDate) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"VelmoraPOS.exe", Pattern(300 * 1024 + 17)},
        {"Runtime/midas.dll", "midas"},
        {"설치 안내.txt", "한글 이름의 파일"},
        {"empty.ini", ""},
    };
    std::vector<std::string> entries;
    for (const auto& [entry, bytes] : files) {
        server_->PutProduct(entry, bytes, kServerDate);
        entries.push_back(entry);
    }

    EXPECT_EQ(std::vector<bool>(files.size(), true), Download(entries, true));

    for (const auto& [entry, bytes] : files) {
        const std::string local = target_ + (entry == "Runtime/midas.dll" ? "midas.dll" : entry);
        EXPECT_EQ(std::optional<std::string>(bytes), ReadFile(local)) << local;
        EXPECT_FALSE(Exists(local + ".part")) << local;
        const std::optional<LocalTime> modified = os_.GetFileModified(local);
        ASSERT_TRUE(modified.has_value()) << local;
        EXPECT_EQ((std::tuple{2024, 3, 5, 10, 20, 30}),
                  (std::tuple{modified->year, modified->month, modified->day, modified->hour, modified->minute, modified->second}))
            << local << " keeps the server's Last-Modified as its own time";
    }
    EXPECT_TRUE(os_.boxes.empty()) << Describe(os_.boxes);
}

TEST_F(WineDownload, DateCheckFetchesAgainOnlyWhenTheServerFileIsNewer) {
    server_->PutProduct("Demon.exe", "first", kServerDate);
    ASSERT_EQ(std::vector<bool>{true}, Download({"Demon.exe"}, true));
    ASSERT_EQ(1, server_->Count("GET", "Demon.exe"));

    EXPECT_EQ(std::vector<bool>{true}, Download({"Demon.exe"}, true));
    EXPECT_EQ(2, server_->Count("HEAD", "Demon.exe"));
    EXPECT_EQ(1, server_->Count("GET", "Demon.exe")) << "equal dates: the file on disk is kept";

    server_->PutProduct("Demon.exe", "second", {2024, 3, 5, 10, 20, 31, 0});
    EXPECT_EQ(std::vector<bool>{true}, Download({"Demon.exe"}, true));
    EXPECT_EQ(2, server_->Count("GET", "Demon.exe")) << "a server file one second newer is fetched";
    EXPECT_EQ(std::optional<std::string>("second"), ReadFile(target_ + "Demon.exe"));
}

// A copy in the working folder from before the run that carries the server file's time (as a copy that
// keeps dates leaves it) is used as it is, whether or not its date and today fall on the same side of a
// daylight-saving change; scripts/test-wine-install runs this test once more in a zone that has one.
TEST_F(WineDownload, ACopyWithTheServersTimeIsNotFetchedAgainInAnySeason) {
    const std::vector<std::pair<std::string, LocalTime>> files = {
        {"winter.dat", {2024, 1, 15, 10, 20, 31, 0}},
        {"summer.dat", {2024, 7, 15, 10, 20, 31, 0}},
    };
    std::vector<std::string> entries;
    for (const auto& [name, modified] : files) {
        server_->PutProduct(name, name, modified);
        const std::wstring copy = win32test::Backslashed(target_ + name);
        win32test::MakeParents(copy);
        win32test::WriteWhole(copy, name);
        win32test::SetLastWriteLocal(copy, modified);
        entries.push_back(name);
    }

    EXPECT_EQ(std::vector<bool>(files.size(), true), Download(entries, true));

    for (const auto& [name, modified] : files) {
        EXPECT_EQ(1, server_->Count("HEAD", name)) << name;
        EXPECT_EQ(0, server_->Count("GET", name)) << name << " was fetched again";
    }
}

// A HEAD and a GET per file over WinHTTP's kept-alive connections: a connection closed after each HEAD
// costs every file a new one, which on a store's line is a handshake more per file.
TEST_F(WineDownload, TheFilesOfARunShareTheKeptAliveConnections) {
    std::vector<std::string> entries;
    for (int i = 0; i < 8; ++i) {
        entries.push_back("Shared" + std::to_string(i) + ".dll");
        server_->PutProduct(entries.back(), Pattern(i == 0 ? 300 * 1024 : 1000 + i), kServerDate);
    }
    const std::optional<int> before = server_->Connections();
    if (!before) GTEST_SKIP() << "the update server keeps no connection log";

    EXPECT_EQ(std::vector<bool>(entries.size(), true), Download(entries, true));

    // One connection for the GETs and one for the HEAD sent ahead while a body arrives.
    EXPECT_LE(*server_->Connections() - *before, 2);
}

TEST_F(WineDownload, MissingFileInTheMiddleStopsWithFileNotFound) {
    server_->PutProduct("first.dat", "1", kServerDate);
    server_->PutProduct("third.dat", "3", kServerDate);

    EXPECT_EQ((std::vector<bool>{true, false, false}), Download({"first.dat", "없는파일.dat", "third.dat"}, true));

    EXPECT_EQ(winerr::FileNotFound, lastError_);
    EXPECT_TRUE(Exists(target_ + "first.dat"));
    EXPECT_FALSE(Exists(target_ + "없는파일.dat"));
    EXPECT_FALSE(Exists(target_ + "없는파일.dat.part"));
    EXPECT_FALSE(Exists(target_ + "third.dat"));
    EXPECT_EQ(0, server_->Count("HEAD", "third.dat")) << "nothing after the missing file is asked for";
}

// Wine does not end a synchronous WinHTTP call when another thread closes its request handle: the
// transfer's worker is left to end alone, and the call answers the cancel at once.
TEST_F(WineDownload, ACancelDuringAStalledGetIsAnsweredWithoutWaitingForTheServer) {
    server_->PutProduct("stalled.7z", Pattern(256 * 1024), kServerDate);
    server_->SetFaults(std::string("{\"") + server_->FullPath("stalled.7z") + "\": {\"delay\": 20, \"on\": \"GET\"}}");
    // The operator presses 취소 once the GET's progress text is up; the server then holds its answer back.
    std::chrono::steady_clock::time_point clicked;
    os_.SetRefreshHook([&] {
        if (form_.Tag != 1 && form_.ProgressBar.Visible && form_.ProgressBar.Max > 0) {
            clicked = std::chrono::steady_clock::now();
            form_.CloseButton.Click();
        }
    });
    const std::vector<bool> result = Download({"stalled.7z"}, false);
    const double answeredMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count();
    os_.SetRefreshHook(nullptr);
    server_->SetFaults("{}");
    std::cout << "[ measured ] cancel answered after " << answeredMs << " ms\n";

    EXPECT_EQ(std::vector<bool>{false}, result);
    EXPECT_TRUE(form_.Downloads.DownloadCancelled);
    EXPECT_FALSE(Exists(target_ + "stalled.7z.part"));
    // The server logs the GET only after its delay: the call ended before the server answered.
    EXPECT_EQ(0, server_->Count("GET", "stalled.7z"));
}

// On a store's slow line the bar and the megabyte count move with the bytes as they arrive: a read that
// waited for a whole buffer (256 KiB, some 2.5 s at this rate) showed 0.0 MB for the first seconds.
TEST_F(WineDownload, OnASlowLineTheProgressMovesBeforeOneBufferHasArrived) {
    constexpr int64_t kBuffer = 256 * 1024;
    const std::string bytes = Pattern(1024 * 1024 + 3);
    server_->PutProduct("slow.7z", bytes, kServerDate);
    server_->SetFaults(std::string("{\"") + server_->FullPath("slow.7z") + "\": {\"rate\": 102400, \"on\": \"GET\"}}");
    struct Seen {
        double seconds;
        int64_t position;
        std::string caption;
    };
    std::vector<Seen> seen;
    std::optional<std::chrono::steady_clock::time_point> started;
    os_.SetRefreshHook([&] {
        if (!form_.ProgressBar.Visible || form_.ProgressBar.Max <= 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (!started) started = now;
        const double seconds = std::chrono::duration<double>(now - *started).count();
        if (seen.empty() || seen.back().position != form_.ProgressBar.Position) {
            seen.push_back({seconds, form_.ProgressBar.Position, form_.ProgressLabel.Caption});
        }
    });
    const std::vector<bool> result = Download({"slow.7z"}, false);
    os_.SetRefreshHook(nullptr);
    server_->SetFaults("{}");

    EXPECT_EQ(std::vector<bool>{true}, result);
    EXPECT_EQ(std::optional<std::string>(bytes), ReadFile(target_ + "slow.7z")) << "the small reads land in order";
    std::vector<int64_t> early;  // the positions shown in the first 2 s, below one buffer
    std::string earlyCaption;
    for (const Seen& s : seen) {
        if (s.seconds > 2.0 || s.position <= 0 || s.position >= kBuffer) continue;
        early.push_back(s.position);
        earlyCaption = s.caption;
    }
    std::string shown;
    for (const Seen& s : seen) shown += " " + std::to_string(s.position) + "@" + std::to_string(s.seconds).substr(0, 4) + "s";
    EXPECT_GE(early.size(), 3u) << "positions shown:" << shown;
    EXPECT_EQ(std::string::npos, earlyCaption.find("(0.0 /")) << earlyCaption;
    EXPECT_NE(std::string::npos, earlyCaption.find(" MB)")) << earlyCaption;
}

TEST_F(WineDownload, ACutTransferContinuesWithTheRestOfTheFile) {
    const std::string bytes = Pattern(3 * 256 * 1024 + 5);
    server_->PutProduct("cut.7z", bytes, kServerDate);
    server_->SetFaults(std::string("{\"") + server_->FullPath("cut.7z") + "\": {\"short\": 300000, \"times\": 1}}");
    EXPECT_EQ(std::vector<bool>{true}, Download({"cut.7z"}, false));
    server_->SetFaults("{}");
    EXPECT_EQ(std::optional<std::string>(bytes), ReadFile(target_ + "cut.7z"));
    EXPECT_EQ(2, server_->Count("GET", "cut.7z"));
    int ranges = 0;
    // Every byte that came before the cut was kept, also those read since the last whole buffer.
    const std::string rest = "GET " + server_->FullPath("cut.7z") + " 206 " + std::to_string(bytes.size() - 300000);
    for (const std::string& line : server_->Requests()) ranges += line == rest;
    EXPECT_EQ(1, ranges) << "the second GET asked for the rest only";
}

struct BrokenTransfer {
    const char* name;
    const char* fault;  // the server's rule for the file
    int gets;           // GET requests the three attempts make
};
void PrintTo(const BrokenTransfer& c, std::ostream* out) { *out << c.name; }

class WineBrokenDownload : public WineDownload, public ::testing::WithParamInterface<BrokenTransfer> {};

TEST_P(WineBrokenDownload, ThreeAttemptsThenNetUnexpectedAndNothingLeft) {
    const BrokenTransfer& c = GetParam();
    server_->PutProduct("broken.bin", Pattern(64 * 1024), kServerDate);
    server_->SetFaults(std::string("{\"") + server_->FullPath("broken.bin") + "\": " + c.fault + "}");

    const std::vector<bool> result = Download({"broken.bin"}, true);
    server_->SetFaults("{}");

    EXPECT_EQ(std::vector<bool>{false}, result);
    EXPECT_EQ(winerr::NetUnexpected, lastError_);
    EXPECT_FALSE(Exists(target_ + "broken.bin"));
    EXPECT_FALSE(Exists(target_ + "broken.bin.part"));
    EXPECT_EQ(c.gets, server_->Count("GET", "broken.bin"));
}

INSTANTIATE_TEST_SUITE_P(Faults, WineBrokenDownload,
                         ::testing::Values(BrokenTransfer{"ShortBody", R"({"short": 100})", 3},
                                           BrokenTransfer{"DroppedGet", R"({"drop": true, "on": "GET"})", 3},
                                           BrokenTransfer{"DroppedHead", R"({"drop": true, "on": "HEAD"})", 0},
                                           // A part of the file (206) to a request for the whole is no file.
                                           BrokenTransfer{"PartOfTheFile", R"({"partial": 100})", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Over https:// through real WinHTTP, from the run's servers with throw-away certificates: a refused
// certificate says its own problem below the download message and in the log, and one from the root
// that the script had the prefix trust downloads.
struct HttpsCase {
    const char* server;   // the certificate the server presents
    const char* reason;   // the reason line, %s the address; empty: the download succeeds
    const char* logged;   // the log's words for the problem
};
void PrintTo(const HttpsCase& c, std::ostream* out) { *out << c.server; }

class WineHttpsDownload : public WineDownload, public ::testing::WithParamInterface<HttpsCase> {};

TEST_P(WineHttpsDownload, ACertificateThePcRefusesIsNamedAsSuch) {
    const HttpsCase& c = GetParam();
    const std::optional<std::string> base = server_->HttpsBaseUrl(c.server);
    if (!base) GTEST_SKIP() << "no https:// server with the " << c.server << " certificate in TALVONA_TEST_HTTPS_PORTS";
    if (*c.reason == '\0' && win32test::Environment(L"TALVONA_TEST_ROOT_TRUSTED") != "yes") {
        GTEST_SKIP() << "the prefix was not made to trust the test root (TALVONA_TEST_ROOT_TRUSTED)";
    }
    form_.Config.UpdateBaseUrl = *base;
    form_.SetupFolderEdit.Text = folder_.Path();
    form_.LogInInstallFolder();
    const std::string name = std::string("secure-") + c.server + ".dat";
    server_->PutProduct(name, "over TLS", kServerDate);
    const std::string folderUrl = *base + "/FTP/Update/ZentraVelmora/Setup/";

    const std::vector<bool> result = form_.HTTPDownload("WineDownload", "", {name}, false, folderUrl, target_);
    const uint32_t lastError = os_.LastError();
    const std::string message = form_.DownloadFailedMessage("탈보나", name);
    const std::vector<std::string> lines = SplitLines(os_.FromAnsi(ReadFile(LogFile(folder_.Path())).value_or("")));

    if (*c.reason == '\0') {
        EXPECT_EQ(std::vector<bool>{true}, result) << (lines.empty() ? "" : lines.back());
        EXPECT_EQ(std::optional<std::string>("over TLS"), ReadFile(target_ + name));
        return;
    }
    EXPECT_EQ(std::vector<bool>{false}, result);
    EXPECT_EQ(winerr::NetUnexpected, lastError);
    EXPECT_FALSE(Exists(target_ + name));
    const std::string reason = FormatText(c.reason, {*base});
    EXPECT_EQ("탈보나 파일(" + name + ")을 다운로드 하지 못해 설치를 진행할 수 없습니다.\r\n" + reason, message);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines.back().rfind("Err ", 0)) << lines.back();
    EXPECT_NE(std::string::npos, lines.back().find(folderUrl + name + ": " + c.logged)) << lines.back();
    EXPECT_NE(std::string::npos, lines.back().find(" (오류 59) " + reason)) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, WineHttpsDownload,
    ::testing::Values(
        HttpsCase{"trusted", "", ""},
        HttpsCase{"untrusted", "업데이트 서버(%s)의 인증서를 발급한 기관을 이 PC가 신뢰하지 않습니다.",
                  "the server's certificate is not from an issuer among the PC's trusted roots (WinHttpSendRequest failed with error "},
        HttpsCase{"wrong-name", "업데이트 서버(%s)의 인증서가 다른 서버 이름으로 발급되었습니다.",
                  "the server's certificate was made for another host name (WinHttpSendRequest failed with error "},
        HttpsCase{"expired", "업데이트 서버(%s)의 인증서가 만료되었거나 아직 유효하지 않습니다. PC의 날짜와 시간을 확인하십시오.",
                  "the server's certificate is expired or not yet valid by the PC's date and time (WinHttpSendRequest failed with error "}),
    [](const auto& info) {
        std::string name = info.param.server;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

}  // namespace
}  // namespace talvona::wine
