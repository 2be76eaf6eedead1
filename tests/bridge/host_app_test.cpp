// Requests under /SECRET/app/ reach the app handler, on a real loopback
// socket with an HTTP client: plain answers, a streamed answer while the page
// cache keeps being served, and refusals that never reach the handler.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "bridge/browser_host.h"
#include "support/temp_folder.h"

namespace halvoran::test {
namespace {

using namespace std::chrono_literals;

// Ignores navigation events, since only the app route is used here.
class NoEvents : public NavigationHandler {
public:
    void OnBeforeNavigate2(NavigationEvent&) override {}
};

class HostAppTest : public ::testing::Test {
protected:
    // A cached page is written first so the page route has something to serve. The handler is set
    // before Start, and port 0 leaves the choice of port to the host.
    void Start(AppHandler app, int port = 0) {
        folder.Write("p1/status.htm", "<html>status</html>");
        host.emplace(folder.Path(), handler, nullptr);
        host->SetAppHandler(std::move(app));
        ASSERT_TRUE(host->Start(port));
    }
    // The handler sees only what follows /<secret>/app/ as its Path.
    std::string App(const std::string& rest) const { return "/" + host->Secret() + "/app/" + rest; }
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", host->Port());
        // A host that hangs ends the call after 10 s instead of stalling the test.
        client.set_read_timeout(10, 0);
        return client;
    }

    TempFolder folder;
    NoEvents handler;
    std::optional<BrowserHost> host;
};

TEST_F(HostAppTest, RequestReachesTheHandlerAndItsReplyTheClient) {
    std::vector<AppRequest> seen;
    Start([&](const AppRequest& request) {
        seen.push_back(request);
        return AppReply{201, "application/json", "{\"ok\":1}", {{"X-Answer", "yes"}}, nullptr};
    });
    // The request reaches the handler split up: the path without the query, the query still
    // percent-encoded, the header names in lower case, and the body as sent.
    auto res = Client().Post(App("press/connect?id=7&x=%20").c_str(), {{"X-Thing", "V"}}, "abc", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 201);
    EXPECT_EQ(res->body, "{\"ok\":1}");
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(res->get_header_value("X-Answer"), "yes");
    // The host adds Cache-Control: no-store to the handler's own headers.
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "POST");
    EXPECT_EQ(seen[0].Path, "press/connect");
    EXPECT_EQ(seen[0].Query, "id=7&x=%20");
    EXPECT_EQ(seen[0].Headers["x-thing"], "V");
    EXPECT_EQ(seen[0].Body, "abc");

    // A request with nothing after /app/ still reaches the handler, with an empty Path.
    auto get = Client().Get(App("").c_str());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 201);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].Method, "GET");
    EXPECT_EQ(seen[1].Path, "");
}

TEST_F(HostAppTest, RefusedRequestsNeverReachTheHandler) {
    int calls = 0;
    Start([&](const AppRequest&) {
        ++calls;
        return AppReply{};
    });
    const std::string port = std::to_string(host->Port());
    struct Case {
        std::string Name;
        std::string Target;
        httplib::Headers Headers;
        std::string Body;
        int Status;
    };
    // A missing or wrong secret and a Host other than the host's own give 403. A body one byte
    // over kMaxAppBody gives 413. None of these calls the handler.
    const Case cases[] = {
        {"no secret", "/app/state", {}, "", 403},
        {"a wrong secret", "/" + std::string(32, '0') + "/app/state", {}, "", 403},
        {"a foreign Host", App("state"), {{"Host", "evil.example:" + port}}, "", 403},
        {"an overlong body", App("state"), {}, std::string(kMaxAppBody + 1, 'a'), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto res = c.Body.empty() ? Client().Get(c.Target.c_str(), c.Headers)
                                  : Client().Post(c.Target.c_str(), c.Headers, c.Body, "text/plain");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.Status);
    }
    EXPECT_EQ(calls, 0);
}

// Three events, the last held back until the page cache has been served on
// another connection: an open stream blocks nobody else.
TEST_F(HostAppTest, StreamedReplyArrivesChunkByChunkWhileThePageIsServed) {
    std::mutex mutex;
    std::condition_variable changed;
    bool pageServed = false;
    // Next is called for each chunk and ends the stream by returning false. The third call waits
    // up to 1 s for pageServed and writes no chunk. While that wait times out, n is stepped back
    // so the next call waits again. The calls give data 1, data 2, nothing, data 4, then the end.
    Start([&](const AppRequest&) {
        AppReply reply{200, "text/event-stream", "retry: 1000\n\n", {}, nullptr};
        reply.Next = [&, n = 0](std::string& chunk) mutable {
            ++n;
            if (n == 3) {
                std::unique_lock lock(mutex);
                if (!changed.wait_for(lock, 1s, [&] { return pageServed; })) --n;  // nothing yet
                return true;
            }
            if (n > 4) return false;
            chunk = "data: " + std::to_string(n) + "\n\n";
            return true;
        };
        return reply;
    });
    std::promise<void> firstEvent;
    auto stream = std::async(std::launch::async, [&] {
        std::string got;
        bool told = false;
        auto res = Client().Get(App("events").c_str(), [&](const char* data, size_t size) {
            got.append(data, size);
            // The arrival of data 2 shows that chunks reach the client before the stream ends. By
            // then Next is held at its third call.
            if (!told && got.find("data: 2\n\n") != std::string::npos) {
                told = true;
                firstEvent.set_value();
            }
            return true;
        });
        return std::make_pair(res ? res->status : -1, got);
    });
    ASSERT_EQ(firstEvent.get_future().wait_for(10s), std::future_status::ready);
    // Eight more connections while the stream is open.
    std::vector<std::future<int>> pages;
    // If the open stream kept these from being served, they would end at the client's 10 s limit
    // with -1 instead of 200.
    for (int i = 0; i < 8; ++i) {
        pages.push_back(std::async(std::launch::async, [&] {
            auto res = Client().Get(("/" + host->Secret() + "/p1/status.htm").c_str(), {{"Sec-Fetch-Dest", "image"}});
            return res ? res->status : -1;
        }));
    }
    // All eight are answered before pageServed is set, so the stream stays open throughout.
    for (auto& page : pages) EXPECT_EQ(page.get(), 200);
    {
        std::lock_guard lock(mutex);
        pageServed = true;
    }
    changed.notify_all();
    const auto [status, got] = stream.get();
    EXPECT_EQ(status, 200);
    // There is no data 3, because the call that waited wrote nothing.
    EXPECT_EQ(got, "retry: 1000\n\ndata: 1\n\ndata: 2\n\ndata: 4\n\n");
}

// Next never ends the stream, so only Stop can end it. Stop must return within 3 s, and the
// client's call must finish after it.
TEST_F(HostAppTest, StopEndsAStreamThatWaitsForData) {
    Start([](const AppRequest&) {
        AppReply reply{200, "text/event-stream", "", {}, nullptr};
        reply.Next = [](std::string&) {
            std::this_thread::sleep_for(50ms);
            return true;
        };
        return reply;
    });
    auto stream = std::async(std::launch::async, [&] {
        httplib::Client client = Client();
        return static_cast<bool>(client.Get(App("events").c_str(), [&](const char*, size_t) { return true; }));
    });
    // This gives the stream time to open, with Next called a few times, before Stop.
    std::this_thread::sleep_for(300ms);
    const auto before = std::chrono::steady_clock::now();
    host->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_EQ(stream.wait_for(5s), std::future_status::ready);
}

TEST_F(HostAppTest, BindsTheChosenPort) {
    // A port that was free a moment ago.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding port 0 makes the system choose a free port, which getsockname reads back. The socket
    // is then closed so the host can bind that port.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    ::close(probe);

    Start([](const AppRequest&) { return AppReply{200, "text/plain", "here", {}, nullptr}; }, port);
    EXPECT_EQ(host->Port(), port);
    auto res = Client().Get(App("x").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "here");
    // The same port again, while taken: no start.
    BrowserHost second(folder.Path(), handler, nullptr);
    // A second host fails to Start on the port the first one holds.
    EXPECT_FALSE(second.Start(port));
}

}  // namespace
}  // namespace halvoran::test
