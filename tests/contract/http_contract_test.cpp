// The HTTP client and file times of the platform contract: what the download logic relies on when it
// compares a file's last-write time with the server's Last-Modified and streams a package to disk.
// Run against the test update server (tests/update_server) on 127.0.0.1, natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

// Leaves out anything finer than a second, so two times that differ only by a fraction of a second
// give the same text.
std::string Show(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Compares the printed forms, so a mismatch shows both times in readable form. The ASSERT guards
// the dereference below it; it leaves this helper alone, and the calling test goes on.
void ExpectSameSecond(const LocalTime& expected, const std::optional<LocalTime>& actual) {
    ASSERT_TRUE(actual.has_value()) << "no time for " << Show(expected);
    EXPECT_EQ(Show(expected), Show(*actual));
}

// Bytes that differ at every offset of a 64 KiB block, so a lost or repeated chunk shows.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // Keeps bits 13 to 20 of the product: offset 0 gives 0x00, offset 1 gives 0xBB, offset 2 gives
    // 0x77. Moving on by 64 KiB adds an odd multiple of 2^16, which changes the kept bits, so the
    // same offset in the neighbouring block holds another byte. The sequence repeats after 2 MiB.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

// Uses the steady clock, so a change of the system time during a test cannot distort a measured
// wait.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives each test its own environment and a connection to the test server. Tests put files on the
// server, call the platform's HTTP functions on their URLs, then compare the response, the file in
// the scratch folder and the server's request log.
class HttpContract : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = MakeContractEnv();
        std::string whyNot;
        server_ = env_->OpenServer(whyNot);
        // A skip in SetUp keeps the test body from running, so the bodies may use server_ without
        // a null check. TearDown still runs then, and resetting the empty pointer does nothing.
        if (!server_) GTEST_SKIP() << whyNot;
    }
    void TearDown() override {
        // The server goes before the environment that opened it.
        server_.reset();
        env_.reset();
    }

    Platform& os() { return env_->platform(); }
    std::string At(const std::string& relative) { return env_->Scratch() + "\\" + relative; }
    // Puts a file into this test's folder on the server; its URL path (percent-encoded by the caller when
    // the name needs it) is returned.
    std::string Serve(const std::string& name, const std::string& bytes, const LocalTime& modified = kModified) {
        // Put takes the path without a leading slash and with the plain name; the returned URL
        // path has the slash. For "a.bin" in folder "f" that is "f/a.bin" and "/f/a.bin".
        server_->Put(server_->Folder() + "/" + name, bytes, modified);
        return "/" + server_->Folder() + "/" + name;
    }
    std::string Url(const std::string& path) { return server_->BaseUrl() + path; }
    // Picks this path's lines out of the server's log in their order, for example "GET /f/a.bin
    // 200 17": method, path, status and body bytes. The spaces around the path keep "/f/a.bin"
    // from matching "/f/a.bin2".
    std::vector<std::string> RequestsFor(const std::string& path) {
        std::vector<std::string> mine;
        for (const std::string& line : server_->Requests()) {
            if (line.find(" " + path + " ") != std::string::npos) mine.push_back(line);
        }
        return mine;
    }

    // A fixed time in the past, so a client that reports the current time instead of the server's
    // header fails the comparison.
    static constexpr LocalTime kModified{2021, 3, 4, 14, 5, 7, 0};
    std::unique_ptr<ContractEnv> env_;
    std::unique_ptr<ContractServer> server_;
};

TEST_F(HttpContract, HeadReportsStatusLengthAndModifiedTimeOnly) {
    const std::string path = Serve("setup-1.zip", Pattern(123457));
    const HttpResponse head = os().HttpHead(Url(path), HttpOptions{});
    EXPECT_TRUE(head.Ok()) << head.error;
    EXPECT_EQ(200, head.status);
    EXPECT_EQ(123457, head.contentLength);
    ExpectSameSecond(kModified, head.lastModified);
    EXPECT_EQ(0, head.received);
    // Comparing the whole list also rules out a second request, such as a GET made to learn the
    // length. The last 0 says that no body was sent.
    EXPECT_EQ(std::vector<std::string>{"HEAD " + path + " 200 0"}, RequestsFor(path));
}

TEST_F(HttpContract, KoreanFileNameIsReachedPercentEncoded) {
    Serve("설치 파일.zip", "x", kModified);
    // The UTF-8 bytes of the same name, with the space as %20. The path returned by Serve holds
    // the raw name, so it is not used here.
    const std::string encoded = "/" + server_->Folder() + "/%EC%84%A4%EC%B9%98%20%ED%8C%8C%EC%9D%BC.zip";
    const HttpResponse head = os().HttpHead(Url(encoded), HttpOptions{});
    EXPECT_EQ(200, head.status) << head.error;
    // The served file is one byte long, so this length shows that the encoded path led to that
    // very file.
    EXPECT_EQ(1, head.contentLength);
}

TEST_F(HttpContract, GetStreamsExactBytesIntoAReplacedFileWithRisingProgress) {
    // The extra 17 bytes make the size no multiple of a usual buffer size, so the last chunk is a
    // partial one.
    const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
    const std::string path = Serve("package.7z", bytes);
    const std::string target = At("내려받기.7z");
    // The old content is 5 MiB and the new body just over 3 MiB. If the download overwrote without
    // truncating, the tail of 'o' bytes would remain and the size check below would fail.
    ASSERT_TRUE(os().WriteFileBytes(target, std::string(5 * 1024 * 1024, 'o')));  // an older, longer file

    std::vector<int64_t> progress;
    const HttpResponse get = os().HttpGet(Url(path), HttpOptions{}, target, [&](int64_t received) {
        progress.push_back(received);
        return true;
    });
    EXPECT_TRUE(get.Ok()) << get.error;
    EXPECT_EQ(200, get.status);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), get.contentLength);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), get.received);
    ExpectSameSecond(kModified, get.lastModified);
    EXPECT_FALSE(get.cancelled);
    const std::optional<std::string> written = os().ReadFileBytes(target);
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(bytes.size(), written->size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(*written == bytes) << "the body file differs from the served file";
    ASSERT_FALSE(progress.empty());
    // Sorted allows equal neighbours, so a call that repeats the last count is accepted; a count
    // that falls back is not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0) << "a call before the first byte has the count 0";
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), progress.back());
    EXPECT_EQ(std::vector<std::string>{"GET " + path + " 200 " + std::to_string(bytes.size())}, RequestsFor(path));
}

TEST_F(HttpContract, EmptyFileIsACompleteDownload) {
    const std::string path = Serve("empty.txt", "");
    // A null progress callback is allowed; the transfer then runs without reports.
    const HttpResponse get = os().HttpGet(Url(path), HttpOptions{}, At("empty.txt"), nullptr);
    EXPECT_TRUE(get.Ok()) << get.error;
    EXPECT_EQ(0, get.contentLength);
    EXPECT_EQ(0, get.received);
    // The optional must hold an empty string. A file that was not created would not equal it, so
    // an empty body still has to produce a file.
    EXPECT_EQ(std::optional<std::string>(""), os().ReadFileBytes(At("empty.txt")));
}

// What a failed exchange reports: the status when one arrived, and always an error text. The delay
// cases show that the read time-out, not the server, ends the wait.
TEST_F(HttpContract, FailuresReportStatusAndError) {
    enum class Method { Head, Get };
    struct Case {
        const char* name;
        Method method;
        const char* fault;  // the rule for the file, or nullptr for a file that is not there
        int status;         // what arrived; 0 for nothing
        double atMostSeconds;
    };
    // In the short case the header arrives with status 200 but the body ends after 100 of 5000
    // bytes, so a good status alone does not make a response Ok. In the slow cases the server
    // waits 4 s, while the read time-out is 0.8 s and the limit 3 s: passing means the client gave
    // up first.
    const Case cases[] = {
        {"missing-head", Method::Head, nullptr, 404, 5},
        {"missing-get", Method::Get, nullptr, 404, 5},
        {"error-head", Method::Head, R"({"status": 500})", 500, 5},
        {"error-get", Method::Get, R"({"status": 503})", 503, 5},
        {"short-get", Method::Get, R"({"short": 100})", 200, 5},
        {"drop-head", Method::Head, R"({"drop": true})", 0, 5},
        {"drop-get", Method::Get, R"({"drop": true})", 0, 5},
        {"slow-head", Method::Head, R"({"delay": 4})", 0, 3},
        {"slow-get", Method::Get, R"({"delay": 4})", 0, 3},
    };
    std::string faults = "{";
    for (const Case& c : cases) {
        // Without a rule the file is not put on the server either, which is what produces the 404.
        if (c.fault == nullptr) continue;
        Serve(std::string(c.name) + ".bin", Pattern(5000));
        // Adds one member to a JSON object that maps URL paths to rules. The text is longer than
        // "{" once a member is in it, so the comma goes between members and not before the first:
        // {"/f/error-head.bin": {"status": 500}, "/f/error-get.bin": {"status": 503}}.
        faults += std::string(faults.size() > 1 ? ", " : "") + "\"/" + server_->Folder() + "/" + c.name + ".bin\": " +
                  c.fault;
    }
    // The rules for all cases are set in one call, before the first request is made.
    server_->SetFaults(faults + "}");

    HttpOptions options;
    options.connectTimeoutMs = 1000;
    options.readTimeoutMs = 800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = Url("/" + server_->Folder() + "/" + c.name + ".bin");
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse response = c.method == Method::Head
                                          ? os().HttpHead(url, options)
                                          : os().HttpGet(url, options, At(std::string(c.name) + ".bin"), nullptr);
        EXPECT_LT(SecondsSince(start), c.atMostSeconds);
        EXPECT_EQ(c.status, response.status);
        EXPECT_FALSE(response.error.empty());
        // The caller names the URL in its log line; the error says only what went wrong.
        EXPECT_EQ(std::string::npos, response.error.find(url)) << response.error;
        EXPECT_FALSE(response.Ok());
        EXPECT_FALSE(response.cancelled);
        // For an HTTP error status the text is fixed, for example "HTTP 404". For the other
        // failures the wording is left open, as long as there is some.
        if (c.status >= 400) {
            EXPECT_EQ("HTTP " + std::to_string(c.status), response.error);
        }
        // The announced length stays as the header gave it, and received counts what really came,
        // so a caller can tell how much is missing.
        if (std::string(c.name) == "short-get") {
            EXPECT_EQ(5000, response.contentLength);
            EXPECT_EQ(100, response.received);
        }
    }
}

TEST_F(HttpContract, ProgressReturningFalseCancels) {
    // Large enough that the transfer is still far from its end when the first progress call
    // cancels it.
    const std::string path = Serve("large.bin", Pattern(16 * 1024 * 1024));
    int calls = 0;
    const HttpResponse get = os().HttpGet(Url(path), HttpOptions{}, At("large.bin"), [&](int64_t) {
        ++calls;
        return false;
    });
    EXPECT_TRUE(get.cancelled);
    EXPECT_FALSE(get.Ok());
    EXPECT_FALSE(get.error.empty());
    // After the callback has returned false it must not be called again.
    EXPECT_EQ(1, calls);
    EXPECT_LT(get.received, 16 * 1024 * 1024);
}

TEST_F(HttpContract, ClosedPortFailsWithinTheConnectTimeOut) {
    HttpOptions options;
    options.connectTimeoutMs = 1500;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse head = os().HttpHead(server_->ClosedPortUrl(), options);
    // Twice the connect time-out, which leaves room for a slow machine. A port that refuses at
    // once ends sooner and passes too.
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(0, head.status);
    EXPECT_FALSE(head.error.empty());
}

TEST_F(HttpContract, ProgressIsCalledWhileTheServerSendsNothing) {
    const std::string path = Serve("stalled.bin", Pattern(64 * 1024));
    // Holds back the answer to the GET for 20 s; HEAD requests to the same path are not delayed.
    server_->SetFaults("{\"" + path + "\": {\"delay\": 20, \"on\": \"GET\"}}");
    std::vector<int64_t> counts;
    const HttpResponse get = os().HttpGet(Url(path), HttpOptions{}, At("stalled.bin"), [&](int64_t received) {
        counts.push_back(received);
        return false;
    });
    server_->SetFaults("{}");
    EXPECT_TRUE(get.cancelled);
    // Exactly one call, with count 0: progress has to be reported while waiting for the response,
    // or a user could not cancel a stalled download.
    EXPECT_EQ(std::vector<int64_t>{0}, counts);
    // The server logs the GET once its delay is over: the call ended before the server answered.
    EXPECT_TRUE(RequestsFor(path).empty());
    // What still waits for the server on the cancelled GET's behalf holds no later request back.
    const std::string next = Serve("next.bin", "next");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(os().HttpHead(Url(next), HttpOptions{}).Ok());
    const HttpResponse after = os().HttpGet(Url(next), HttpOptions{}, At("next.bin"), HttpProgress{});
    EXPECT_TRUE(after.Ok()) << after.error;
    // Far below the 20 s delay, so a HEAD or GET that had to queue behind the stalled request
    // would fail here.
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST_F(HttpContract, AHeadSentAheadIsAnsweredBesideARunningGetAndMayBeDroppedUnanswered) {
    const std::string bytes = Pattern(4 * 1024 * 1024);
    const std::string body = Serve("body.7z", bytes);
    const std::string next = Serve("next.dll", Pattern(777));
    const std::string stalled = Serve("stalled.dll", "x");
    server_->SetFaults("{\"" + stalled + "\": {\"delay\": 20, \"on\": \"HEAD\"}}");
    std::unique_ptr<PendingHead> ahead;
    const HttpResponse get = os().HttpGet(Url(body), HttpOptions{}, At("body.7z"), [&](int64_t received) {
        // Sends the HEAD from inside the progress callback, once body bytes have arrived, so the
        // GET is certainly under way. The null check makes it a single HEAD although the callback
        // runs again later.
        if (received > 0 && !ahead) ahead = os().HttpHeadAhead(Url(next), HttpOptions{});
        return true;
    });
    EXPECT_TRUE(get.Ok()) << get.error;
    EXPECT_EQ(std::optional<std::string>(bytes), os().ReadFileBytes(At("body.7z")));
    ASSERT_TRUE(ahead != nullptr);
    // Collects the answer after the GET has finished; the request itself was sent during the
    // download.
    const HttpResponse head = ahead->Wait();
    EXPECT_TRUE(head.Ok()) << head.error;
    EXPECT_EQ(777, head.contentLength);
    ExpectSameSecond(kModified, head.lastModified);
    EXPECT_EQ(std::vector<std::string>{"HEAD " + next + " 200 0"}, RequestsFor(next));
    // Dropped while the server holds its answer back: gone within the HEAD's time-out, answer unused.
    std::unique_ptr<PendingHead> dropped = os().HttpHeadAhead(Url(stalled), HttpOptions{});
    const auto start = std::chrono::steady_clock::now();
    // Destroys the pending HEAD without calling Wait. The server holds its answer for 20 s, so a
    // destructor that waited for it would break the 5 s limit.
    dropped.reset();
    EXPECT_LT(SecondsSince(start), 5.0);
    // Nor does the dropped HEAD, still waiting for its answer, hold the next request back.
    EXPECT_TRUE(os().HttpHead(Url(next), HttpOptions{}).Ok());
    // Still measured from before the drop, so the drop and the following HEAD together have to fit
    // into 5 s.
    EXPECT_LT(SecondsSince(start), 5.0);
    server_->SetFaults("{}");
}

TEST_F(HttpContract, AResumedGetContinuesTheFileOnlyWhileItIsTheSameFile) {
    const std::string bytes = Pattern(1024 * 1024 + 3);
    const std::string path = Serve("resumed.bin", bytes);
    const HttpResponse head = os().HttpHead(Url(path), HttpOptions{});
    ASSERT_TRUE(head.Ok()) << head.error;
    // The server's own header text is needed, since it is sent back unchanged as the ifRange value
    // below.
    ASSERT_FALSE(head.lastModifiedText.empty());
    const struct {
        const char* name;
        std::string ifRange;
        int status;
        int64_t resumedFrom;
    } cases[] = {
        {"the same file", head.lastModifiedText, 206, 400000},
        {"a file of another date", "Mon, 01 Jan 2001 00:00:00 GMT", 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the round before left the complete file here.
        ASSERT_TRUE(os().WriteFileBytes(At("resumed.bin"), bytes.substr(0, 400000)));
        HttpOptions options;
        options.resumeFrom = 400000;
        options.ifRange = c.ifRange;
        const HttpResponse get = os().HttpGet(Url(path), options, At("resumed.bin"), nullptr);
        EXPECT_TRUE(get.Ok()) << get.error;
        EXPECT_EQ(c.status, get.status);
        EXPECT_EQ(c.resumedFrom, get.resumedFrom);
        // Both counts refer to the whole file even after a resume: 1048579, not the 648579 bytes
        // that were still to come.
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), get.contentLength);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), get.received);
        const std::optional<std::string> written = os().ReadFileBytes(At("resumed.bin"));
        // In the second case the old part has to be discarded: appending the full body to it would
        // give 1448579 bytes.
        EXPECT_TRUE(written && *written == bytes) << "the file is not the served one";
    }
}

TEST_F(HttpContract, RedirectsAreFollowedOnlyWhenAsked) {
    const std::string target = Serve("target.bin", "moved here");
    // No file is put at this path; the redirect rule alone answers for it.
    const std::string moved = "/" + server_->Folder() + "/old.bin";
    server_->SetFaults("{\"" + moved + "\": {\"redirect\": \"" + target + "\"}}");

    const HttpResponse followed = os().HttpGet(Url(moved), HttpOptions{}, At("followed.bin"), nullptr);
    EXPECT_TRUE(followed.Ok()) << followed.error;
    EXPECT_EQ(std::optional<std::string>("moved here"), os().ReadFileBytes(At("followed.bin")));

    HttpOptions stay;
    stay.followRedirects = false;
    // Counted after the followed GET has reached the target, so any increase comes from the two
    // requests below that must stay at the redirect.
    const size_t targetRequests = RequestsFor(target).size();
    const HttpResponse kept = os().HttpHead(Url(moved), stay);
    EXPECT_EQ(302, kept.status);
    EXPECT_FALSE(kept.Ok());
    // The location is reported as the server sent it, a bare path here, and is not expanded to a
    // full URL.
    EXPECT_EQ(target, kept.location);
    const HttpResponse keptGet = os().HttpGet(Url(moved), stay, At("kept.bin"), nullptr);
    EXPECT_EQ(302, keptGet.status);
    EXPECT_EQ(target, keptGet.location);
    EXPECT_EQ(targetRequests, RequestsFor(target).size()) << "the redirect was followed";
    EXPECT_EQ("", followed.location) << "a followed redirect reports the final response";
}

// A Content-Length is a byte count of at most 18 digits (never above 2^63); anything else is an error
// that names the header, for HEAD and GET alike, instead of a length read wrong.
TEST_F(HttpContract, ContentLengthThatIsNoByteCountIsAnError) {
    struct Case {
        const char* name;
        const char* length;
        int64_t expected;  // -1: refused
    };
    // The 19-digit value would still fit into 64 bits, but it is refused because the rule counts
    // digits. "12abc" must not be read as 12.
    const Case cases[] = {
        {"digits18", "999999999999999999", 999999999999999999},
        {"digits19", "1234567890123456789", -1},
        {"beyond64bits", "99999999999999999999999", -1},
        {"letters", "12abc", -1},
        {"negative", "-5", -1},
    };
    std::string faults = "{";
    for (const Case& c : cases) {
        faults += std::string(faults.size() > 1 ? ", " : "") + "\"/" + server_->Folder() + "/" + c.name +
                  ".bin\": {\"length\": \"" + c.length + "\"}";
    }
    server_->SetFaults(faults + "}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = Url("/" + server_->Folder() + "/" + c.name + ".bin");
        const HttpResponse head = os().HttpHead(url, HttpOptions{});
        // The accepted length is checked with HEAD alone, which has no body; a GET would be
        // expected to deliver that many bytes.
        if (c.expected >= 0) {
            EXPECT_TRUE(head.Ok()) << head.error;
            EXPECT_EQ(c.expected, head.contentLength);
            continue;
        }
        EXPECT_FALSE(head.Ok());
        EXPECT_NE(std::string::npos, head.error.find("Content-Length")) << head.error;
        // -1 stands for no usable length, which keeps it apart from 0, the length of an empty
        // file.
        EXPECT_EQ(-1, head.contentLength);
        const HttpResponse get = os().HttpGet(url, HttpOptions{}, At(std::string(c.name) + ".bin"), nullptr);
        EXPECT_FALSE(get.Ok());
        EXPECT_NE(std::string::npos, get.error.find("Content-Length")) << get.error;
    }
}

// ---- file times ------------------------------------------------------------------------------------

class FileTimeContract : public ::testing::Test {
protected:
    // These tests need no server, so they also run where the HTTP tests are skipped.
    void SetUp() override { env_ = MakeContractEnv(); }
    Platform& os() { return env_->platform(); }
    std::string At(const std::string& relative) { return env_->Scratch() + "\\" + relative; }
    std::unique_ptr<ContractEnv> env_;
};

TEST_F(FileTimeContract, SetModifiedRoundTripsToTheSecond) {
    const LocalTime cases[] = {
        {2021, 3, 4, 14, 5, 7, 0},     // an odd second: no two-second rounding
        {2000, 2, 29, 0, 0, 1, 0},     // leap day, just after midnight
        {2019, 12, 31, 23, 59, 59, 0}, // the last second of a year
        {2024, 7, 15, 12, 30, 45, 0},  // summer, where a time zone has daylight saving
    };
    ASSERT_TRUE(os().WriteFileBytes(At("시각.txt"), "t"));
    // The same file is used for all cases, so each time has to replace the one set before it.
    for (const LocalTime& time : cases) {
        SCOPED_TRACE(Show(time));
        ASSERT_TRUE(os().SetFileModified(At("시각.txt"), time)) << os().LastError();
        ExpectSameSecond(time, os().GetFileModified(At("시각.txt")));
    }
}

// Seconds since 1970-01-01 of a calendar time, to compare times across a midnight.
int64_t Seconds(const LocalTime& t) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // comes last, where it shifts no other month.
    const int y = t.year - (t.month <= 2 ? 1 : 0);
    // The calendar repeats after 400 years, or 146097 days. The division rounds towards zero, so
    // the method holds for years that are not negative.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    // Day number counted from 1 March as 0. The months become March 0 to February 11, and (153 * m
    // + 2) / 5 gives the days before each: 0, 31, 61 and so on. 4 March gives 0 + 4 - 1 = 3.
    const int dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 1 March of year 0 to 1970-01-01. For 2021-03-04 the era is
    // 5 and dayOfEra 7673, so 730485 + 7673 - 719468 = 18690 days.
    const int64_t days = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
    // No time zone is applied, so the result serves to compare two local times and is not a UTC
    // timestamp.
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The clock and the file system agree on local time: a file written now was modified now (a time
// zone applied twice or not at all shows as hours).
TEST_F(FileTimeContract, FileWrittenNowWasModifiedNow) {
    ASSERT_TRUE(os().WriteFileBytes(At("now.txt"), "n"));
    const std::optional<LocalTime> modified = os().GetFileModified(At("now.txt"));
    ASSERT_TRUE(modified.has_value());
    // The five seconds cover the time that passes between writing the file and reading the clock.
    EXPECT_LE(std::abs(Seconds(os().Now()) - Seconds(*modified)), 5) << Show(os().Now()) << " vs " << Show(*modified);
}

TEST_F(FileTimeContract, TimesOfAMissingFileFailWithFileNotFound) {
    // Cleared before each call, so the code checked afterwards was set by that call and is not
    // left over from an earlier one.
    os().SetLastError(0);
    EXPECT_FALSE(os().GetFileModified(At("없음.txt")).has_value());
    EXPECT_EQ(winerr::FileNotFound, os().LastError());
    os().SetLastError(0);
    EXPECT_FALSE(os().SetFileModified(At("없음.txt"), LocalTime{2021, 3, 4, 14, 5, 7, 0}));
    EXPECT_EQ(winerr::FileNotFound, os().LastError());
}

TEST_F(FileTimeContract, TimeOfAFileInUseCanStillBeSetAndRead) {
    ASSERT_TRUE(os().WriteFileBytes(At("사용중.dll"), "d"));
    // The file stays held open until Release below, so both the set and the read happen while it
    // is in use, as with a loaded DLL.
    env_->HoldOpen(At("사용중.dll"));
    const LocalTime time{2022, 10, 1, 9, 8, 7, 0};
    EXPECT_TRUE(os().SetFileModified(At("사용중.dll"), time)) << os().LastError();
    ExpectSameSecond(time, os().GetFileModified(At("사용중.dll")));
    env_->Release(At("사용중.dll"));
}

}  // namespace
}  // namespace talvona::contract
