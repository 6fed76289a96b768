// The test update server as the scenario tests rely on it, seen on the wire through a raw socket: what
// it answers, what it refuses, the faults it injects and the request log.
#include "support/update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace talvona::testing {
namespace {

// Starts a server per test, puts files into its folders and speaks HTTP by hand, so that status,
// headers, body and the end of a connection can be checked apart from one another. Connection::Ask
// sends one request and cuts its reply out of a buffer that outlives the call, which lets requests
// follow one another on the same socket. Faults come as JSON text, either when the server starts
// or through SetFaults while it runs. The expectations then look at the Reply, at the server's
// request log or at the clock.
struct Reply {
    int status = 0;  // 0 when the connection closed before a status line
    // Mutable so that a const Reply can be read with operator[], which adds an empty string for a
    // name that is not there. A missing header therefore compares as "" instead of throwing. Names
    // are matched with their exact capitals.
    mutable std::map<std::string, std::string> headers;
    std::string body;
    bool closed = false;  // the server closed the connection after (or instead of) this reply
};

// One HTTP/1.1 connection to the server, so that keep-alive and early closes can be seen.
class Connection {
public:
    explicit Connection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // Limits each recv to five seconds, so a server that does not answer fails the test
        // instead of hanging it.
        timeval limit{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "connect";
    }
    ~Connection() { close(fd_); }

    Reply Ask(const std::string& method, const std::string& path) {
        const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL matters when the server has already closed the connection: without it the
        // write could raise SIGPIPE and end the whole test program.
        send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        Reply reply;
        const size_t end = Fill([this] { return buffer_.find("\r\n\r\n") != std::string::npos; });
        if (end == std::string::npos) {
            reply.closed = true;
            return reply;
        }
        const std::string head = buffer_.substr(0, buffer_.find("\r\n\r\n"));
        // The extra 4 is the blank line's "\r\n\r\n". What was read beyond it stays in the buffer
        // as the start of the body.
        buffer_.erase(0, head.size() + 4);
        // "HTTP/1.1 " takes nine characters, so "HTTP/1.1 404 Not Found" gives 404 from offset 9.
        reply.status = std::stoi(head.substr(9, 3));
        // at stands on the line break before a header, which skips the status line. The last
        // header has no break after it, because head was cut before the blank line; next is then
        // npos, the rest of head is taken and the loop ends.
        for (size_t at = head.find("\r\n"); at != std::string::npos;) {
            const size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            const size_t colon = line.find(": ");
            if (colon != std::string::npos) reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
            at = next;
        }
        // A HEAD reply announces the file's length but sends no body, so waiting for those bytes
        // would run into the receive limit. Any other reply must carry Content-Length, as
        // std::stoul throws on an empty text.
        const size_t length = method == "HEAD" ? 0 : std::stoul(reply.headers["Content-Length"]);
        Fill([&] { return buffer_.size() >= length; });
        reply.body = buffer_.substr(0, std::min(length, buffer_.size()));
        buffer_.erase(0, reply.body.size());
        // eof_ is set when the stream ends while bytes are still awaited. A close that follows a
        // complete body is not noticed here, because Fill has stopped reading by then.
        reply.closed = eof_;
        return reply;
    }

private:
    // Reads until done() or the end of the stream; npos when the stream ended first.
    template <typename Done>
    size_t Fill(Done done) {
        char chunk[65536];
        // done() is asked before the first recv, so bytes left over from an earlier read are used
        // without blocking for more.
        while (!done()) {
            const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) {
                // recv gives 0 for an orderly close and -1 for a timeout or an error. Both end the
                // wait, but the first alone counts as the end of the stream.
                eof_ = got == 0;
                return std::string::npos;
            }
            buffer_.append(chunk, static_cast<size_t>(got));
        }
        return 0;
    }

    int fd_ = -1;
    std::string buffer_;
    bool eof_ = false;
};

constexpr const char* kCommon = "/FTP/Update/Common/Setup/";
constexpr const char* kProduct = "/FTP/Update/ZentraVelmora/Setup/";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(UpdateServer, AnswersHeadAndGetOnOneConnectionWithLengthAndGmtTime) {
    UpdateServer server("");
    server.PutProduct("설치 파일.txt", "hello\n", 1614834367);  // 2021-03-04 05:06:07 UTC
    Connection connection(server.Port());
    const std::string path = std::string(kProduct) + PercentEncodePath("설치 파일.txt");

    const Reply head = connection.Ask("HEAD", path);
    EXPECT_EQ(200, head.status);
    EXPECT_EQ("6", head.headers["Content-Length"]);
    EXPECT_EQ("Thu, 04 Mar 2021 05:06:07 GMT", head.headers["Last-Modified"]);
    EXPECT_FALSE(head.closed);

    const Reply get = connection.Ask("GET", path);
    EXPECT_EQ(200, get.status);
    EXPECT_EQ("hello\n", get.body);
    EXPECT_EQ(server.ProductUrl("설치 파일.txt"), server.BaseUrl() + path);

    // The log holds the decoded path, not the percent-encoded one that was sent. Its last number
    // counts body bytes: 0 for HEAD, 6 for "hello\n".
    const std::vector<std::string> expected = {"HEAD /FTP/Update/ZentraVelmora/Setup/설치 파일.txt 200 0",
                                               "GET /FTP/Update/ZentraVelmora/Setup/설치 파일.txt 200 6"};
    EXPECT_EQ(expected, server.Requests());
}

TEST(UpdateServer, RefusesWhatIsNotAFileBelowTheRoot) {
    UpdateServer server("");
    server.PutCommon("a.bin", "a");
    struct Case {
        const char* path;
        int status;
    };
    // Ask sends the path byte for byte, so the ".." segments reach the server both plain and
    // percent-encoded; an HTTP library might fold them away first.
    const Case cases[] = {
        {"/FTP/Update/Common/Setup/missing.bin", 404},
        {"/FTP/Update/Common/Setup/", 404},  // no directory listing
        {"/FTP/Update/Common/Setup/../../../../../../etc/passwd", 403},
        {"/%2e%2e/%2E%2E/etc/passwd", 403},
        {"/FTP/Update/Common/Setup/%FF.bin", 400},  // not UTF-8
    };
    for (const Case& c : cases) {
        // A fresh connection per case keeps the result independent of whether the server closes
        // after a refusal.
        Connection connection(server.Port());
        EXPECT_EQ(c.status, connection.Ask("GET", c.path).status) << c.path;
    }
}

TEST(UpdateServer, StatusFaultCountsHeadAndGetThenServesTheFile) {
    // The two counted answers are used up by one HEAD and one GET together, so the third request
    // gets the file.
    UpdateServer server("", R"({"a.bin": {"status": 500, "times": 2}})");
    server.PutCommon("a.bin", "abc");
    Connection connection(server.Port());
    const std::string path = std::string(kCommon) + "a.bin";
    EXPECT_EQ(500, connection.Ask("HEAD", path).status);
    EXPECT_EQ(500, connection.Ask("GET", path).status);
    const Reply third = connection.Ask("GET", path);
    EXPECT_EQ(200, third.status);
    EXPECT_EQ("abc", third.body);
    EXPECT_EQ(3u, server.Requests().size());
    EXPECT_EQ("HEAD /FTP/Update/Common/Setup/a.bin 500 0", server.Requests()[0]);
}

TEST(UpdateServer, FullPathRuleOnlyHitsThatPathAndBeatsTheNameRule) {
    // The file in the Common folder matches both rules, and 503 shows that the path wins. The one
    // in the product folder matches the name rule alone and gets 404 although it exists.
    UpdateServer server("", R"({"/FTP/Update/Common/Setup/b.bin": {"status": 503}, "b.bin": {"status": 404}})");
    server.PutCommon("b.bin", "b");
    server.PutProduct("b.bin", "b");
    EXPECT_EQ(503, Connection(server.Port()).Ask("HEAD", std::string(kCommon) + "b.bin").status);
    EXPECT_EQ(404, Connection(server.Port()).Ask("HEAD", std::string(kProduct) + "b.bin").status);
}

TEST(UpdateServer, ShortBodyAnnouncesTheFullLengthThenCloses) {
    UpdateServer server("", R"({"s.bin": {"short": 3}})");
    server.PutCommon("s.bin", "0123456789");
    Connection connection(server.Port());
    const std::string path = std::string(kCommon) + "s.bin";
    const Reply head = connection.Ask("HEAD", path);  // a short body is a GET fault only
    EXPECT_EQ("10", head.headers["Content-Length"]);
    // Ask waits for the ten announced bytes, gets "012" and is released by the server's close,
    // which is why closed is true.
    const Reply get = connection.Ask("GET", path);
    EXPECT_EQ(200, get.status);
    EXPECT_EQ("10", get.headers["Content-Length"]);
    EXPECT_EQ("012", get.body);
    EXPECT_TRUE(get.closed);
    EXPECT_EQ("GET /FTP/Update/Common/Setup/s.bin 200 3", server.Requests().back());
}

TEST(UpdateServer, DropClosesWithoutAnswerOnlyForTheChosenMethod) {
    UpdateServer server("", R"({"d.bin": {"drop": true, "on": "GET"}})");
    server.PutCommon("d.bin", "d");
    Connection connection(server.Port());
    const std::string path = std::string(kCommon) + "d.bin";
    EXPECT_EQ(200, connection.Ask("HEAD", path).status);
    const Reply get = connection.Ask("GET", path);
    EXPECT_EQ(0, get.status);
    EXPECT_TRUE(get.closed);
    // With no answer sent, the log has "-" in place of a status.
    EXPECT_EQ("GET /FTP/Update/Common/Setup/d.bin - 0", server.Requests().back());
}

TEST(UpdateServer, DelayHoldsOneAnswerWhileOthersAreServed) {
    UpdateServer server("", R"({"slow.bin": {"delay": 1.5}})");
    server.PutCommon("slow.bin", "s");
    server.PutCommon("fast.bin", "f");
    const auto started = std::chrono::steady_clock::now();
    // Ask blocks until its answer is complete, so the delayed request needs a thread and a
    // connection of its own.
    auto slow = std::async(std::launch::async, [&] {
        return Connection(server.Port()).Ask("GET", std::string(kCommon) + "slow.bin").status;
    });
    // Gives the slow request time to reach the server first; otherwise the fast one could be
    // served before there was a delay to hold it up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(200, Connection(server.Port()).Ask("GET", std::string(kCommon) + "fast.bin").status);
    // One second lies between the tenth of a second slept above and the 1.5 seconds of the delay,
    // which leaves room for a slow machine.
    EXPECT_LT(Seconds(started), 1.0) << "the delayed answer held up another connection";
    EXPECT_EQ(200, slow.get());
    EXPECT_GE(Seconds(started), 1.5);
}

TEST(UpdateServer, FaultsFileIsReadAgainAndARewrittenRuleCountsAnew) {
    UpdateServer server("");
    server.PutCommon("c.bin", "c");
    Connection connection(server.Port());
    const std::string path = std::string(kCommon) + "c.bin";
    EXPECT_EQ(200, connection.Ask("HEAD", path).status);
    server.SetFaults(R"({"c.bin": {"status": 500, "times": 1}})");
    EXPECT_EQ(500, connection.Ask("HEAD", path).status);
    EXPECT_EQ(200, connection.Ask("HEAD", path).status);
    // The first rule's single hit is already spent, so 502 appears only if the rewritten rule
    // starts its count from zero. The connection stays the same throughout, which shows that the
    // faults are looked up per request.
    server.SetFaults(R"({"c.bin": {"status": 502, "times": 1}})");
    EXPECT_EQ(502, connection.Ask("HEAD", path).status);
    EXPECT_EQ(200, connection.Ask("HEAD", path).status);
}

TEST(UpdateServer, StreamsALargeFileExactly) {
    UpdateServer server("");
    std::string bytes(12 << 20, '\0');
    // Neighbouring bytes differ by about 31 (7919 / 256): the values start 0, 30, 61. A shift by a
    // few bytes in the stream therefore shows, which a run of equal bytes would hide.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 8);
    server.PutProduct("big.bin", bytes);
    const Reply get = Connection(server.Port()).Ask("GET", std::string(kProduct) + "big.bin");
    ASSERT_EQ(bytes.size(), get.body.size());
    // Compared as a bool so that a failure does not print 12 MiB of bytes twice.
    EXPECT_TRUE(get.body == bytes);
}

}  // namespace
}  // namespace talvona::testing
