// The browser host against a plain socket client: what a local process
// without the secret can make it read, hold and wait for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "bridge/browser_host.h"
#include "bridge/host_head.h"
#include "support/temp_folder.h"

namespace halvoran::test {
namespace {

using namespace std::chrono_literals;

// Counts navigation events, so tests can show that a refused request never got that far.
class AllowAll : public NavigationHandler {
public:
    void OnBeforeNavigate2(NavigationEvent&) override { ++Events; }
    std::atomic<int> Events{0};
};

// A socket to the host; closed when it leaves scope.
class RawClient {
public:
    // The connect result is kept rather than asserted, so each test checks Connected() itself.
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the test process. A partial send counts as failure.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the host sends until it closes the connection; Closed()
    // tells whether it did within the time given.
    std::string ReadUntilClosed(std::chrono::milliseconds within = 10s) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + within;
        closed_ = false;
        for (;;) {
            // The time left is worked out again on each turn, so all the reads together wait at
            // most within.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd entry{fd_, POLLIN, 0};
            // Running out of time or a poll failure returns what has come so far, with closed_
            // still false.
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return got;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative count is a failure such as a reset; both count
            // as closed.
            if (n <= 0) {
                closed_ = true;
                return got;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
    }
    bool Closed() const { return closed_; }
    // Sends up to `total` bytes of body, each send waiting at most 2 s;
    // true when the host reset the connection before all of it went, false
    // when it all went or the host stopped reading but kept the connection.
    bool SendBodyUntilReset(size_t total) {
        // With a 2 s send limit, a host that stops reading but keeps the connection makes send
        // fail with a timeout error, which returns false instead of blocking forever.
        timeval limit{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const std::string chunk(64 * 1024, 'x');
        for (size_t sent = 0; sent < total;) {
            const ssize_t n = ::send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            // Only ECONNRESET or EPIPE mean the host dropped the connection.
            if (n <= 0) return errno == ECONNRESET || errno == EPIPE;
            sent += static_cast<size_t>(n);
        }
        return false;
    }

private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

class HostLimitsTest : public ::testing::Test {
protected:
    // The page is written before the host starts, and the default limits apply unless a test
    // passes its own.
    void Start(HostLimits limits = {}) {
        folder.Write("p1/status.htm", "<html>status</html>");
        host.emplace(folder.Path(), handler, nullptr, limits);
        ASSERT_TRUE(host->Start());
    }
    // The Host value names the loopback address and the host's port, which the host checks.
    std::string HostHeader() const { return "Host: 127.0.0.1:" + std::to_string(host->Port()) + "\r\n"; }
    std::string Path(const std::string& name) const { return "/" + host->Secret() + "/p1/" + name; }
    std::string Get(const std::string& name) const {
        // A complete GET head for a cached page, with the secret and no body.
        return "GET " + Path(name) + " HTTP/1.1\r\n" + HostHeader() + "Sec-Fetch-Dest: image\r\n\r\n";
    }

    TempFolder folder;
    AllowAll handler;
    std::optional<BrowserHost> host;
};

// Reads the three digits after "HTTP/1.1 ", so "HTTP/1.1 405 ..." gives 405. Any other answer,
// including none, gives -1.
int StatusOf(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : -1;
}

// The host answers from the head alone and closes: the announced body is
// never sent, so had the host waited for it the answer would not come.
TEST_F(HostLimitsTest, RequestsAreJudgedOnTheHeadBeforeAnyBody) {
    // Each head announces a 1 GiB body or a chunked one, or is not HTTP at all, and no body is
    // ever sent. A wrong method gives 405 with or without the secret. A POST without the secret,
    // or with a missing or other Host, gives 403. A body on GET and an unreadable head give 400.
    Start();
    const std::string port = std::to_string(host->Port());
    const std::string huge = "Content-Length: 1073741824\r\n";
    struct Case {
        std::string Name;
        std::string Head;
        int Status;
    };
    const Case cases[] = {
        {"PUT without secret", "PUT /p1/status.htm HTTP/1.1\r\n" + HostHeader() + huge + "\r\n", 405},
        {"DELETE with secret", "DELETE " + Path("status.htm") + " HTTP/1.1\r\n" + HostHeader() + huge + "\r\n", 405},
        {"POST without secret", "POST /p1/prscfgs.htm HTTP/1.1\r\n" + HostHeader() + huge + "\r\n", 403},
        {"POST to a foreign Host", "POST " + Path("prscfgs.htm") + " HTTP/1.1\r\nHost: evil.example:" + port + "\r\n" +
                                       huge + "\r\n", 403},
        {"POST without Host", "POST " + Path("prscfgs.htm") + " HTTP/1.1\r\n" + huge + "\r\n", 403},
        {"GET with a body", "GET " + Path("status.htm") + " HTTP/1.1\r\n" + HostHeader() + huge + "\r\n", 400},
        {"chunked GET", "GET " + Path("status.htm") + " HTTP/1.1\r\n" + HostHeader() +
                            "Transfer-Encoding: chunked\r\n\r\n", 400},
        {"not HTTP", "\x16\x03\x01\x02\x01\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawClient client(host->Port());
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(c.Head));
        const std::string answer = client.ReadUntilClosed();
        EXPECT_EQ(StatusOf(answer), c.Status) << answer;
        EXPECT_TRUE(client.Closed());
    }
    // None of these reached the navigation handler.
    EXPECT_EQ(handler.Events, 0);
}

// A refused client that sends its body anyway finds the connection gone.
TEST_F(HostLimitsTest, RefusedClientCannotGoOnSending) {
    // 256 MiB is far more than socket buffers hold. A host that kept the connection without
    // reading would make the sends time out, giving false.
    Start();
    RawClient client(host->Port());
    ASSERT_TRUE(client.Send("PUT /p1/status.htm HTTP/1.1\r\n" + HostHeader() + "Content-Length: 1073741824\r\n\r\n"));
    // The body follows at once, as a client sends it; the host reads none of it.
    EXPECT_TRUE(client.SendBodyUntilReset(size_t{256} << 20));
    EXPECT_EQ(handler.Events, 0);
}

// manyLines has Host and kMaxHeaderLines X- lines, one header line over the limit. tooLong's last
// header has kMaxHeadBytes bytes and no line end. Both get 431 and a closed connection.
TEST_F(HostLimitsTest, HeadsAreBoundedInLinesAndBytes) {
    Start();
    std::string manyLines = "GET " + Path("status.htm") + " HTTP/1.1\r\n" + HostHeader();
    for (size_t i = 0; i < kMaxHeaderLines; ++i) manyLines += "X-" + std::to_string(i) + ": 1\r\n";
    std::string tooLong = "GET " + Path("status.htm") + " HTTP/1.1\r\n" + HostHeader() + "X-Big: ";
    tooLong += std::string(kMaxHeadBytes, 'a');  // and it never ends

    for (const std::string& head : {manyLines + "\r\n", tooLong}) {
        RawClient client(host->Port());
        ASSERT_TRUE(client.Send(head));
        const std::string answer = client.ReadUntilClosed();
        EXPECT_EQ(StatusOf(answer), 431) << answer.substr(0, 80);
        EXPECT_TRUE(client.Closed());
    }
    // Within the limit it is served.
    RawClient fits(host->Port());
    // cut is where the second-to-last X- line starts. The last two X- lines go and Connection:
    // close comes in, so fits has kMaxHeaderLines header lines, one fewer than manyLines, and the
    // host closes after answering.
    const size_t cut = manyLines.rfind("X-", manyLines.rfind("X-") - 1);
    ASSERT_TRUE(fits.Send(manyLines.substr(0, cut) + "Connection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(fits.ReadUntilClosed()), 200);
}

TEST_F(HostLimitsTest, SlowOrIdleConnectionsAreClosed) {
    HostLimits limits;
    // idle sends nothing. slow sends one byte every 100 ms, each gap under the 200 ms idle time,
    // so only the 300 ms head time can stop it, after about 400 ms.
    limits.IdleTimeout = 200ms;
    limits.HeadTimeout = 300ms;
    Start(limits);
    RawClient idle(host->Port());
    RawClient slow(host->Port());
    // A byte at a time, each well within the idle time, the whole past the head's time.
    const std::string head = Get("status.htm");
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(slow.Send(head.substr(i, 1)));
        std::this_thread::sleep_for(100ms);
    }
    // The slow connection is told 408 before the close.
    EXPECT_EQ(StatusOf(slow.ReadUntilClosed()), 408);
    EXPECT_TRUE(slow.Closed());
    // The idle connection is closed without any answer.
    EXPECT_EQ(idle.ReadUntilClosed(), "");
    EXPECT_TRUE(idle.Closed());
}

// Connections that never show the secret cannot keep the browser out.
TEST_F(HostLimitsTest, BusyConnectionsWithoutSecretMakeRoomForTheBrowser) {
    // Twelve heads that never end and never show the secret compete for room for four connections,
    // yet each of the three browser requests is still answered with the page.
    HostLimits limits;
    limits.MaxConnections = 4;
    Start(limits);
    std::vector<std::unique_ptr<RawClient>> busy;
    for (int i = 0; i < 12; ++i) {
        busy.push_back(std::make_unique<RawClient>(host->Port()));
        ASSERT_TRUE(busy.back()->Send("GET /p1/status.htm HTTP/1.1\r\nX-Slow: "));
    }
    for (int round = 0; round < 3; ++round) {
        httplib::Client browser("127.0.0.1", host->Port());
        browser.set_read_timeout(10, 0);
        auto res = browser.Get(Path("status.htm").c_str(), {{"Sec-Fetch-Dest", "image"}});
        ASSERT_TRUE(res) << "round " << round;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, "<html>status</html>");
    }
    // The oldest of them were cut off to make that room.
    EXPECT_EQ(busy.front()->ReadUntilClosed(1s), "");
    EXPECT_TRUE(busy.front()->Closed());
}

// Three GETs go in one send. With MaxRequestsPerConnection at 2, only two are answered,
// Connection: close appears, and then the host closes.
TEST_F(HostLimitsTest, KeptAliveConnectionServesABoundedNumberOfRequests) {
    HostLimits limits;
    limits.MaxRequestsPerConnection = 2;
    Start(limits);
    RawClient client(host->Port());
    ASSERT_TRUE(client.Send(Get("status.htm") + Get("status.htm") + Get("status.htm")));
    const std::string answers = client.ReadUntilClosed();
    EXPECT_TRUE(client.Closed());
    size_t count = 0;
    // Each search starts one past the last match, so every 200 status line is counted once.
    for (size_t at = answers.find("HTTP/1.1 200"); at != std::string::npos; at = answers.find("HTTP/1.1 200", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << answers;
    EXPECT_NE(answers.find("Connection: close"), std::string::npos);
}

// ParseRequestHead gives 0 or 400. AdmitRequestHead, for its own port 80 and this secret, gives 0,
// 403 or 405.
TEST(HostHead, ParseAndAdmit) {
    const std::string secret = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string Head;
        int Parsed;
        int Admitted;
    };
    const std::string host = "Host: localhost:80\r\n";
    // Accepted are header names and a Host value in any case with blanks around the value,
    // HTTP/1.0, HEAD, a Content-Length of 000 on GET, and a POST to a path without the secret when
    // its Referer names port 80 and the secret. Refused are that Referer on port 81, two Host
    // headers with one naming port 81, OPTIONS, HTTP/2, a doubled space, a line with no colon or
    // an empty name, and a head without its closing blank line.
    const Case cases[] = {
        {"GET /" + secret + "/p1/a.htm HTTP/1.1\r\n" + host + "\r\n", 0, 0},
        {"HEAD /" + secret + "/p1/a.htm HTTP/1.0\r\nhost:  LOCALHOST:80 \r\n\r\n", 0, 0},
        {"POST /" + secret + "/p1/a.htm HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\n", 0, 0},
        {"GET /" + secret + "/p1/a.htm HTTP/1.1\r\n" + host + "Content-Length: 000\r\n\r\n", 0, 0},
        {"POST /a.htm HTTP/1.1\r\n" + host + "Referer: http://localhost:80/" + secret + "/p1/b.htm\r\n\r\n", 0, 0},
        {"POST /a.htm HTTP/1.1\r\n" + host + "Referer: http://localhost:81/" + secret + "/p1/b.htm\r\n\r\n", 0, 403},
        {"GET /" + secret + "/p1/a.htm HTTP/1.1\r\nHost: localhost:81\r\n" + host + "\r\n", 0, 403},
        {"OPTIONS /" + secret + "/p1/a.htm HTTP/1.1\r\n" + host + "\r\n", 0, 405},
        {"GET /" + secret + "/p1/a.htm HTTP/2\r\n" + host + "\r\n", 400, 0},
        {"GET  /x HTTP/1.1\r\n\r\n", 400, 0},
        {"GET /x HTTP/1.1\r\nNo colon\r\n\r\n", 400, 0},
        {"GET /x HTTP/1.1\r\n: empty name\r\n\r\n", 400, 0},
        {"GET /x HTTP/1.1\r\n" + host, 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Head);
        RequestHead head;
        EXPECT_EQ(ParseRequestHead(c.Head, head), c.Parsed);
        if (c.Parsed == 0) {
            EXPECT_EQ(AdmitRequestHead(head, 80, secret), c.Admitted);
        }
    }
}

}  // namespace
}  // namespace halvoran::test
