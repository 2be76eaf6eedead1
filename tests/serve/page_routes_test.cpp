// The page's endpoints: who may use them (cookie, origin), and what the
// buttons, questions, panel loads and downloads do.
#include <gtest/gtest.h>

#include <vector>

#include "cli/serve/page_routes.h"
#include "platform/files.h"

namespace halvoran::serve {
namespace {

using namespace std::chrono_literals;

constexpr int kPort = 41234;
const std::string kSecret = "0123456789abcdef0123456789abcdef";
const std::string kToken = "fedcba9876543210fedcba9876543210";

// Records each command as text in call order, so tests can check which presses reached the logic;
// every command returns Taken, and setting it false plays a busy logic.
struct RecordingCommands : PageCommands {
    std::vector<std::string> Calls;
    bool Taken = true;
    bool Connect() override { Calls.push_back("connect"); return Taken; }
    bool Disconnect() override { Calls.push_back("disconnect"); return Taken; }
    // Recorded as the list name and row, e.g. "InterfaceList 2".
    bool Select(const std::string& list, int row) override {
        Calls.push_back(list + " " + std::to_string(row));
        return Taken;
    }
};

class PageRoutesTest : public ::testing::Test {
protected:
    // A request from the page itself: cookie, same-origin POSTs.
    AppRequest FromPage(const std::string& method, const std::string& path, const std::string& query = "") {
        // Another cookie comes first in the header, so the routes must pick the session cookie by
        // name rather than take the first one.
        AppRequest request{method, path, query, {{"cookie", "other=1; halvoran_session=" + kToken}}, ""};
        // Only button presses get the origin headers; GETs carry the cookie alone.
        if (method == "POST") {
            request.Headers["origin"] = "http://127.0.0.1:" + std::to_string(kPort);
            request.Headers["sec-fetch-site"] = "same-origin";
        }
        return request;
    }
    // Returns the first header whose name matches exactly, case included, or an empty string when
    // there is none.
    static std::string HeaderOf(const AppReply& reply, const std::string& name) {
        for (const auto& [key, value] : reply.Headers)
            if (key == name) return value;
        return {};
    }

    // Members are built in declaration order, so state exists before the broker, shelf and routes
    // that are given it.
    StateBroadcaster state;
    QuestionBroker questions{state, 10s};
    DownloadShelf downloads{state};
    RecordingCommands commands;
    PageRoutes routes{{state, questions, downloads, commands}, kSecret, kPort, kToken, 10ms};
};

// The empty path is the page itself and needs no cookie; its reply sets the cookie with
// Path=/kSecret/, so a browser sends it back only under that folder.
TEST_F(PageRoutesTest, ThePageSetsAStrictHttpOnlyCookieForTheSecretsFolder) {
    AppReply page = routes.Handle({"GET", "", "", {}, ""});
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("<iframe id=\"Browser\""), std::string::npos);
    EXPECT_EQ(HeaderOf(page, "Set-Cookie"),
              "halvoran_session=" + kToken + "; Path=/" + kSecret + "/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(HeaderOf(page, "X-Frame-Options"), "SAMEORIGIN");
}

// Each bad cookie is tried on three GETs and one POST: all zeros has the right length but the
// wrong text, the cut-short token checks the whole length is compared, and a token under another
// cookie name must not count.
TEST_F(PageRoutesTest, EverythingElseNeedsTheCookie) {
    const std::vector<std::pair<std::string, std::string>> cookies = {
        {"none", ""},
        {"wrong token", "halvoran_session=" + std::string(kToken.size(), '0')},
        {"token as another cookie's value", "x=" + kToken},
        {"token cut short", "halvoran_session=" + kToken.substr(1)},
    };
    for (const auto& [what, cookie] : cookies) {
        for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
                 {"GET", "panel.js"}, {"GET", "events"}, {"GET", "download"}, {"POST", "connect"}}) {
            AppRequest request = FromPage(method, path, "id=1");
            request.Headers["cookie"] = cookie;
            EXPECT_EQ(routes.Handle(request).Status, 403) << what << ": " << method << " " << path;
        }
    }
    // No refused request may reach the logic, and the same route then passes with the right
    // cookie.
    EXPECT_TRUE(commands.Calls.empty());
    EXPECT_EQ(routes.Handle(FromPage("GET", "panel.js")).Status, 200);
}

TEST_F(PageRoutesTest, AButtonPressFromAnotherOriginIsRefused) {
    struct Case {
        const char* What;
        std::optional<std::string> Site, Origin;
        int Status;
    };
    const Case cases[] = {
        {"same origin", "same-origin", "http://127.0.0.1:41234", 200},
        {"localhost", std::nullopt, "http://localhost:41234", 200},
        {"fetch site only", "same-origin", std::nullopt, 200},
        {"cross site", "cross-site", "https://evil.example", 403},
        {"same site, other port", "same-site", "http://127.0.0.1:8080", 403},
        {"other origin without fetch site", std::nullopt, "http://127.0.0.1:8080", 403},
        {"null origin", std::nullopt, "null", 403},
        {"neither header", std::nullopt, std::nullopt, 403},
    };
    for (const Case& c : cases) {
        // Both headers are removed before each case adds its own, so a missing header really is
        // missing.
        AppRequest request = FromPage("POST", "connect");
        request.Headers.erase("sec-fetch-site");
        request.Headers.erase("origin");
        if (c.Site) request.Headers["sec-fetch-site"] = *c.Site;
        if (c.Origin) request.Headers["origin"] = *c.Origin;
        EXPECT_EQ(routes.Handle(request).Status, c.Status) << c.What;
    }
    // One connect for each of the three accepted cases.
    EXPECT_EQ(commands.Calls.size(), 3u);
}

// When the commands return false the route answers 409, yet the call was still recorded, so all
// three appear.
TEST_F(PageRoutesTest, ButtonsAndListsReachTheLogicAndABusyLogicSaysSo) {
    EXPECT_EQ(routes.Handle(FromPage("POST", "select", "list=InterfaceList&row=2")).Status, 200);
    EXPECT_EQ(routes.Handle(FromPage("POST", "connect")).Status, 200);
    commands.Taken = false;
    EXPECT_EQ(routes.Handle(FromPage("POST", "disconnect")).Status, 409);
    EXPECT_EQ(commands.Calls, (std::vector<std::string>{"InterfaceList 2", "connect", "disconnect"}));
    // A missing row, a row that is not a number, row 999 beyond the six baud rows, or a missing
    // list each answer 400 without calling Select.
    for (const char* bad : {"list=BaudList", "list=BaudList&row=x", "list=BaudList&row=999", "row=1"})
        EXPECT_EQ(routes.Handle(FromPage("POST", "select", bad)).Status, 400) << bad;
    EXPECT_EQ(routes.Handle(FromPage("GET", "connect")).Status, 404);  // a GET presses nothing
    // Still three calls: neither the 400s nor the 404 reached the logic.
    EXPECT_EQ(commands.Calls.size(), 3u);
}

// With PanelLoad at 3, an older load only views, the first take of load 3 navigates, and every
// later take of it views, so one tab moves per load.
TEST_F(PageRoutesTest, OnlyTheFirstTabNavigatesToANewPanelPage) {
    state.Update([](WindowState& s) {
        s.PanelPath = "/" + kSecret + "/p1/homepage.html";
        s.PanelLoad = 3;
    });
    EXPECT_EQ(routes.Handle(FromPage("POST", "take", "load=2")).Body, "view");  // an old load
    EXPECT_EQ(routes.Handle(FromPage("POST", "take", "load=3")).Body, "navigate");
    EXPECT_EQ(routes.Handle(FromPage("POST", "take", "load=3")).Body, "view");
}

// Offer moves the written file into memory and publishes its name and id in the state; the first
// take of that id answers "download", a second "none", while the GET still serves the bytes.
TEST_F(PageRoutesTest, ASavedFileIsOfferedOnceAndServedAsAnAttachment) {
    std::optional<std::string> path = downloads.PathFor("conf.cfg");
    ASSERT_TRUE(path);
    // The explicit length keeps the bytes that the C-string constructor would drop at the first
    // zero byte.
    const std::string bytes("\x1b]V25MiHi\0\x01\x02", 12);
    ASSERT_TRUE(WriteWholeFile(*path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(downloads.Offer(*path));
    EXPECT_FALSE(FileExists(*path));  // nothing stays on the disk
    const std::optional<DownloadState> offered = state.Snapshot().Download;
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->Name, "conf.cfg");
    const std::string id = std::to_string(offered->Id);

    EXPECT_EQ(routes.Handle(FromPage("POST", "take", "download=" + id)).Body, "download");
    EXPECT_EQ(routes.Handle(FromPage("POST", "take", "download=" + id)).Body, "none");
    AppReply file = routes.Handle(FromPage("GET", "download", "id=" + id));
    EXPECT_EQ(file.Status, 200);
    EXPECT_EQ(file.Body, bytes);
    EXPECT_EQ(HeaderOf(file, "Content-Disposition"), "attachment; filename=\"conf.cfg\"");
    // An id with no offer behind it gets 404.
    EXPECT_EQ(routes.Handle(FromPage("GET", "download", "id=99")).Status, 404);
    // A save that wrote nothing offers nothing.
    EXPECT_FALSE(downloads.Offer(*downloads.PathFor("report.txt")));
}

// The first event holds the whole state with no question open; answering then gives 409.
TEST_F(PageRoutesTest, EventsStreamTheStateAndAnswersReachTheQuestion) {
    AppReply events = routes.Handle(FromPage("GET", "events"));
    EXPECT_EQ(events.ContentType, "text/event-stream");
    ASSERT_TRUE(events.Next);
    std::string chunk;
    ASSERT_TRUE(events.Next(chunk));
    EXPECT_NE(chunk.find("\"question\":null"), std::string::npos);

    EXPECT_EQ(routes.Handle(FromPage("POST", "answer", "id=1&ok=1")).Status, 409);  // nothing asked
    // Ask blocks its caller, so the answer comes from this thread: it polls up to about 2000 ms
    // for the question, reads the event carrying it, then answers with its id and ok=1, which
    // makes Ask return true.
    std::thread answerer([&] {
        for (int i = 0; i < 2000 && !state.Snapshot().Question; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(events.Next(chunk));
        EXPECT_NE(chunk.find("\"text\":\"Download in process , do you sure stop the app? \""), std::string::npos);
        const std::string id = std::to_string(state.Snapshot().Question->Id);
        EXPECT_EQ(routes.Handle(FromPage("POST", "answer", "id=" + id + "&ok=1")).Status, 200);
    });
    EXPECT_TRUE(questions.Ask("Download in process , do you sure stop the app? ", false));
    answerer.join();
}

}  // namespace
}  // namespace halvoran::serve
