// The browser host on a real loopback socket, driven by an HTTP client, with
// a handler double that records every event and answers as scripted.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <future>
#include <mutex>
#include <sys/stat.h>

#include "bridge/browser_host.h"
#include "bridge/host_upload.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace halvoran::test {
namespace {

// A copy of one event taken when the handler is entered, before Decide runs. Later changes made by
// Decide, such as clearing UploadFile, do not show here, so tests compare what the host handed in.
struct SeenEvent {
    std::string Url;
    std::string Frame;
    std::optional<std::string> PostData;
    std::optional<std::string> UploadFile;
};

// Handler double: each event is recorded under a mutex, because the host calls it on a server
// thread while the test thread reads Seen. Decide runs afterwards, if it is set.
class ScriptedHandler : public NavigationHandler {
public:
    void OnBeforeNavigate2(NavigationEvent& event) override {
        {
            // The lock lives in its own scope, so it is already released when Decide runs and
            // calls back into the host through Navigate.
            std::lock_guard lock(mutex_);
            seen_.push_back({event.Url, event.TargetFrameName, event.PostData, event.UploadFile});
        }
        if (Decide) Decide(event);
    }
    // Returns a copy, so a test can count events before a request and compare after it without
    // sharing the vector with the server thread.
    std::vector<SeenEvent> Seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Runs inside the event; leaving Cancel unset allows the navigation.
    std::function<void(NavigationEvent&)> Decide;

private:
    // Mutable so that the const Seen can still lock it.
    mutable std::mutex mutex_;
    std::vector<SeenEvent> seen_;
};

class HostServerTest : public ::testing::Test {
protected:
    // Fills a temporary page cache under p1 with two pages, a stylesheet and a small GIF, then
    // starts the host on a loopback port. A failed Start or a zero port ends SetUp.
    void SetUp() override {
        folder.Write("p1/status.htm", "<html>status</html>");
        folder.Write("p1/cfgs.htm", "<html>cfgs</html>");
        folder.Write("p1/css.css", "body{}");
        folder.Write("p1/title1.gif", std::string("GIF89a\0\x01", 8));
        ASSERT_TRUE(host.Start());
        ASSERT_GT(host.Port(), 0);
    }
    // The URL path the host serves for a page, secret first: "/<secret>/p1/status.htm". Local
    // gives the matching page-cache file, which is what events carry as Url.
    std::string Path(const std::string& name) const { return "/" + host.Secret() + "/p1/" + name; }
    std::string Local(const std::string& name) const { return folder.PageCache() + "/" + name; }
    // The tests use Sec-Fetch-Dest to tell the host the kind of fetch: document, frame and iframe
    // mark navigations, while style, image and empty mark sub-resources.
    static httplib::Headers As(const std::string& dest) { return {{"Sec-Fetch-Dest", dest}}; }

    TempFolder folder;
    ScriptedHandler handler;
    // Members are built in declaration order, so folder and handler exist before the host that
    // refers to them. No runner is given here, unlike HostWindowThread below.
    BrowserHost host{folder.Path(), handler, nullptr};
};

// A fresh client for each request, with a 10 s read timeout, so that a request the host never
// answers fails rather than hangs.
httplib::Client ClientOf(const BrowserHost& host) {
    httplib::Client c("127.0.0.1", host.Port());
    c.set_read_timeout(10, 0);
    return c;
}

// Each case scripts a decision and checks the HTTP answer it maps to. Allow gives 200 with the
// file and cancel gives 204. Cancel plus Navigate gives 303 to the new page, and Navigate without
// cancel still gives 200 with the original file.
TEST_F(HostServerTest, NavigationAnswersFollowTheDecision) {
    enum Action { Allow, Cancel, CancelAndRedirect, AllowAndRedirect };
    struct Case {
        std::string Name;
        std::string Dest;
        Action Decision;
        int Status;
        std::string Body;
        std::string Location;
    };
    const Case cases[] = {
        {"status.htm", "document", Allow, 200, "<html>status</html>", ""},
        {"status.htm", "frame", Cancel, 204, "", ""},
        {"status.htm", "document", CancelAndRedirect, 303, "", "cfgs.htm"},
        {"status.htm", "iframe", AllowAndRedirect, 200, "<html>status</html>", ""},
        {"missing.htm", "document", Allow, 404, "Not Found", ""},
        // The upload pages, the configuration file and the report are
        // navigations too, whatever their extension.
        {"conf.cfg", "document", Cancel, 204, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + " " + c.Dest + " " + std::to_string(c.Decision));
        // Decide holds c by reference, and it is replaced on each pass and after the loop, so it
        // never outlives its case. Passing the event ties the redirect to this request's answer.
        handler.Decide = [&](NavigationEvent& event) {
            if (c.Decision == CancelAndRedirect || c.Decision == AllowAndRedirect) host.Navigate(Local("cfgs.htm"), &event);
            event.Cancel = c.Decision == Cancel || c.Decision == CancelAndRedirect;
        };
        // Counting first lets each case check that exactly one new event was raised.
        const size_t before = handler.Seen().size();
        auto res = ClientOf(host).Get(Path(c.Name).c_str(), As(c.Dest));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.Status);
        EXPECT_EQ(res->body, c.Body);
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
        if (!c.Location.empty()) EXPECT_EQ(res->get_header_value("Location"), Path(c.Location));
        if (c.Status == 200) EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");

        const auto seen = handler.Seen();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().Url, Local(c.Name));
        // A document navigation has an empty frame name; any other kind carries the Sec-Fetch-Dest
        // value, such as "frame".
        EXPECT_EQ(seen.back().Frame, c.Dest == "document" ? "" : c.Dest);
        EXPECT_EQ(seen.back().PostData, std::nullopt);
    }
    // A redirect named during one event does not leak into the next one.
    handler.Decide = [](NavigationEvent& event) { event.Cancel = true; };
    auto res = ClientOf(host).Get(Path("status.htm").c_str(), As("document"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
}

// Stylesheets, with or without the header, images, and an .htm fetched as "empty" are served from
// the page cache with a type taken from the extension. None of them raises an event, and a missing
// one gives 404 text/plain.
TEST_F(HostServerTest, SubResourcesAreServedWithoutEvents) {
    struct Case {
        std::string Name;
        httplib::Headers Headers;
        int Status;
        std::string Type;
    };
    const Case cases[] = {
        {"css.css", As("style"), 200, "text/css"},
        {"css.css", {}, 200, "text/css"},
        {"title1.gif", As("image"), 200, "image/gif"},
        {"status.htm", As("empty"), 200, "text/html"},
        {"nothere.gif", As("image"), 404, "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto res = ClientOf(host).Get(Path(c.Name).c_str(), c.Headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.Status);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.Type);
        if (c.Status == 200) EXPECT_EQ(res->body, folder.Read("p1/" + c.Name));
    }
    EXPECT_TRUE(handler.Seen().empty());
}

// Without Sec-Fetch-Dest the extension decides: .htm raises an event and .css does not, so exactly
// one event is seen.
TEST_F(HostServerTest, NavigationWithoutFetchDestIsJudgedByExtension) {
    auto page = ClientOf(host).Get(Path("status.htm").c_str());
    auto style = ClientOf(host).Get(Path("css.css").c_str());
    ASSERT_TRUE(page && style);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(style->status, 200);
    ASSERT_EQ(handler.Seen().size(), 1u);
    EXPECT_EQ(handler.Seen()[0].Url, Local("status.htm"));
}

// Each target is sent as a GET and as a form POST; both must get the same status and raise no
// event. 403 covers a missing or truncated secret, a foreign Referer, and a Host header naming
// another host or omitting the port. 404 covers encoded dot segments, a backslash, a newline, a
// page outside p1, an empty name and a 255-character name.
TEST_F(HostServerTest, RequestsWithoutSecretOrForeignHostOrUnsafePathAreRefused) {
    struct Case {
        std::string Target;
        httplib::Headers Headers;
        int Status;
    };
    const std::string secret = host.Secret();
    const std::string port = std::to_string(host.Port());
    const Case cases[] = {
        {"/p1/status.htm", As("document"), 403},
        {"/status.htm", As("document"), 403},
        {"/" + secret.substr(0, 31) + "/p1/status.htm", As("document"), 403},
        {"/status.htm", {{"Sec-Fetch-Dest", "document"}, {"Referer", "http://evil.example/" + secret + "/p1/x.htm"}}, 403},
        {Path("status.htm"), {{"Sec-Fetch-Dest", "document"}, {"Host", "evil.example:" + port}}, 403},
        {Path("status.htm"), {{"Sec-Fetch-Dest", "document"}, {"Host", "127.0.0.1"}}, 403},
        {"/" + secret + "/p1/..%2F..%2Fetc%2Fpasswd", As("document"), 404},
        {"/" + secret + "/p1/%2E%2E", As("document"), 404},
        {"/" + secret + "/p1/a%5Cb.htm", As("document"), 404},
        {"/" + secret + "/p1/a%0Ab.htm", As("document"), 404},
        {"/" + secret + "/other.htm", As("document"), 404},
        {"/" + secret + "/p1/", As("document"), 404},
        {"/" + secret + "/p1/" + std::string(255, 'a'), As("document"), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        auto res = ClientOf(host).Get(c.Target.c_str(), c.Headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.Status);
        auto post = ClientOf(host).Post(c.Target.c_str(), c.Headers, "a=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(post);
        EXPECT_EQ(post->status, c.Status);
    }
    EXPECT_TRUE(handler.Seen().empty());
}

// A root-relative link in a served page drops the secret; the Referer proves
// the request came from the host's own page, and 307 keeps method and body.
TEST_F(HostServerTest, RootRelativeLinkFromOwnPageIsSentBackUnderTheSecret) {
    // The Referer is a full URL of a page this host serves, so the bare "/prscfgs.htm" is taken as
    // a root-relative link from it. A two-segment path from the same Referer is still refused,
    // with 403.
    const std::string referer = "http://127.0.0.1:" + std::to_string(host.Port()) + Path("status.htm");
    auto res = ClientOf(host).Post("/prscfgs.htm", {{"Sec-Fetch-Dest", "frame"}, {"Referer", referer}}, "x=1",
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 307);
    EXPECT_EQ(res->get_header_value("Location"), Path("prscfgs.htm"));
    auto unsafe = ClientOf(host).Get("/a/b.htm", {{"Sec-Fetch-Dest", "frame"}, {"Referer", referer}});
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(unsafe->status, 403);
    EXPECT_TRUE(handler.Seen().empty());
}

TEST_F(HostServerTest, FormBodyIsThePostData) {
    // Calling Navigate after setting Cancel still redirects, because the order inside Decide does
    // not matter: the answer is built after Decide returns.
    handler.Decide = [&](NavigationEvent& event) {
        event.Cancel = true;
        host.Navigate(Local("cfgs.htm"), &event);
    };
    // The body reaches the handler exactly as sent, still percent-encoded, as the first check
    // below shows.
    const std::string body = "Baud=9600&Name=a+b%26c";
    auto res = ClientOf(host).Post(Path("prscfgs.htm").c_str(), As("frame"), body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), Path("cfgs.htm"));

    // Two edge bodies, one with an embedded NUL and one empty; each still raises an event with
    // PostData set.
    auto withNul = ClientOf(host).Post(Path("prscfgs.htm").c_str(), As("document"), std::string("a=1\0b=2", 7),
                                       "application/x-www-form-urlencoded");
    auto empty = ClientOf(host).Post(Path("prscfgs.htm").c_str(), As("document"), "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(withNul && empty);

    const auto seen = handler.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Url, Local("prscfgs.htm"));
    EXPECT_EQ(seen[0].Frame, "frame");
    EXPECT_EQ(seen[0].PostData, body);
    EXPECT_EQ(seen[1].PostData, "a=1");  // read as text up to the first NUL
    EXPECT_EQ(seen[2].PostData, "");     // a post, though an empty one
}

TEST_F(HostServerTest, OverlongFormBodyIsRefusedWithoutEvent) {
    // 64 KiB is the largest form body accepted: 65537 bytes gives 413 with no event, and exactly
    // 65536 bytes raises one event.
    auto res = ClientOf(host).Post(Path("prscfgs.htm").c_str(), As("document"), std::string(64 * 1024 + 1, 'a'),
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    auto fine = ClientOf(host).Post(Path("prscfgs.htm").c_str(), As("document"), std::string(64 * 1024, 'a'),
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(fine);
    EXPECT_EQ(handler.Seen().size(), 1u);
}

TEST_F(HostServerTest, PostThatIsNoNavigationIsRefused) {
    // A POST whose Sec-Fetch-Dest is not a navigation gets 405 and raises no event.
    auto res = ClientOf(host).Post(Path("prscfgs.htm").c_str(), As("empty"), "a=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
    EXPECT_TRUE(handler.Seen().empty());
}

// Every byte value, CR LF pairs and a line that looks like a boundary.
std::string AwkwardBytes() {
    // 300 rounds of 0 to 255 give 76800 bytes. A fixed tail follows; the upload test searches the
    // post data for it to show that the file's bytes were left out.
    std::string bytes;
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    bytes += "\r\n--notTheBoundary\r\n\r\n\x1b]V25MIHI";
    return bytes;
}

// The file name the upload worker would take: between the quotes after the
// first "filename=".
std::string FileNameInPostData(const std::string& postData) {
    // The literal filename=" is 10 characters long, so at moves to the first character of the
    // name, which runs to the next quote. filename="x.bin" gives "x.bin", and an empty name gives
    // "".
    size_t at = postData.find("filename=\"");
    if (at == std::string::npos) return "(none)";
    at += 10;
    return postData.substr(at, postData.find('"', at) - at);
}

class HostUploadTest : public HostServerTest {
protected:
    // Posts a multipart form as a frame navigation and reports the status through status (-1 when
    // no response arrives). Returns the event this request raised, or nullopt when it raised none.
    std::optional<SeenEvent> Upload(const std::string& page, const httplib::MultipartFormDataItems& items, int& status) {
        const size_t before = handler.Seen().size();
        auto res = ClientOf(host).Post(Path(page).c_str(), As("frame"), items);
        status = res ? res->status : -1;
        const auto seen = handler.Seen();
        if (seen.size() == before) return std::nullopt;
        return seen.back();
    }
};

// The upload worker takes the file, as StartDownload does.
void CancelAndTakeUpload(NavigationEvent& event) {
    // Clearing UploadFile marks the file as taken. The tests below show that the file then stays
    // on disk, while one left set in the event is removed.
    event.Cancel = true;
    if (event.UploadFile) event.UploadFile->clear();
}

TEST_F(HostUploadTest, ChosenFileGoesToAPrivateTemporaryFileNamedInThePostData) {
    handler.Decide = CancelAndTakeUpload;
    const std::string bytes = AwkwardBytes();
    // On both upload pages, the chosen file's bytes go to a temporary file. Its path replaces the
    // file name in the post data and also comes in UploadFile.
    for (const std::string page : {"prsfwdld.htm", "prsdwnld.htm"}) {
        SCOPED_TRACE(page);
        int status = 0;
        auto event = Upload(page, {{"Mode", "1", "", ""}, {"File", bytes, "fw 1.bin", "application/octet-stream"},
                                   {"Go", "Send", "", ""}},
                            status);
        EXPECT_EQ(status, 204);
        ASSERT_TRUE(event && event->PostData);
        const std::string& post = *event->PostData;
        const std::string path = FileNameInPostData(post);
        EXPECT_EQ(event->UploadFile, path);
        EXPECT_LE(path.size(), 259u);

        auto written = ReadWholeFile(path, 1 << 24);
        ASSERT_TRUE(written);
        EXPECT_EQ(std::string(written->begin(), written->end()), bytes);
        // The file must be readable and writable by the owner only (0600), in a folder only the
        // owner may enter (0700). The folder is the path up to its last slash.
        struct stat file {}, dir {};
        ASSERT_EQ(::stat(path.c_str(), &file), 0);
        ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &dir), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(dir.st_mode & 0777, 0700u);

        // The rest of the form is kept; the file's bytes are not in the post data.
        EXPECT_NE(post.find("name=\"Mode\"\r\n\r\n1\r\n"), std::string::npos) << post;
        EXPECT_NE(post.find("name=\"Go\"\r\n\r\nSend\r\n"), std::string::npos) << post;
        EXPECT_NE(post.find("Content-Type: application/octet-stream"), std::string::npos);
        EXPECT_EQ(post.find("V25MIHI"), std::string::npos);
        EXPECT_EQ(post.find('\0'), std::string::npos);

        // RemoveUploadFile succeeds once; afterwards the file is gone and a second call returns
        // false.
        EXPECT_TRUE(RemoveUploadFile(path));
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(RemoveUploadFile(path));
    }
}

// A navigation that is not turned into an upload (blocked, cancelled, let
// through) leaves no file behind, and form fields cannot name the file.
TEST_F(HostUploadTest, UploadFileNotTakenIsRemovedAndFormTextCannotNameIt) {
    // Whether the event is cancelled or allowed, a file left in UploadFile is removed after the
    // event. A text field holding filename="/etc/passwd" does not become the path; the host makes
    // its own halvoran-upload- name.
    for (bool cancel : {true, false}) {
        handler.Decide = [cancel](NavigationEvent& event) { event.Cancel = cancel; };
        int status = 0;
        auto event = Upload("prsfwdld.htm", {{"Note", "filename=\"/etc/passwd\"", "", ""},
                                             {"File", "firmware", "f.bin", "application/octet-stream"}},
                            status);
        ASSERT_TRUE(event && event->UploadFile);
        EXPECT_NE(*event->UploadFile, "/etc/passwd");
        EXPECT_NE(event->UploadFile->find("/halvoran-upload-"), std::string::npos) << *event->UploadFile;
        EXPECT_FALSE(FileExists(*event->UploadFile));
    }
}

TEST_F(HostUploadTest, FormWithoutChosenFileOrOnAnotherPageMakesNoUploadFile) {
    int status = 0;
    // A file part with no name and no content still puts filename="" in the post data, and
    // UploadFile comes back empty.
    auto none = Upload("prsfwdld.htm", {{"File", "", "", "application/octet-stream"}}, status);
    ASSERT_TRUE(none && none->PostData);
    EXPECT_EQ(FileNameInPostData(*none->PostData), "");  // the worker reports an invalid file
    EXPECT_EQ(none->UploadFile, "");

    // On a page other than the two upload pages, the multipart body passes through whole, the
    // file's name and bytes included.
    auto other = Upload("prscfgs.htm", {{"File", "abc", "x.bin", "application/octet-stream"}}, status);
    ASSERT_TRUE(other && other->PostData);
    EXPECT_EQ(FileNameInPostData(*other->PostData), "x.bin");
    EXPECT_NE(other->PostData->find("\r\n\r\nabc\r\n"), std::string::npos);
}

TEST_F(HostUploadTest, TwoChosenFilesAreRefusedAndLeaveNoFile) {
    int status = 0;
    // Two chosen files in one upload form give 400 and raise no event.
    auto event = Upload("prsfwdld.htm", {{"A", "one", "a.bin", "application/octet-stream"},
                                         {"B", "two", "b.bin", "application/octet-stream"}},
                        status);
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(event);
}

TEST_F(HostUploadTest, StopRemovesUploadFilesLeftBehind) {
    // A taken file stays until Stop, which removes both the file and its folder.
    handler.Decide = CancelAndTakeUpload;
    int status = 0;
    auto event = Upload("prsdwnld.htm", {{"File", "cfg", "c.cfg", "application/octet-stream"}}, status);
    ASSERT_TRUE(event && event->PostData);
    const std::string path = FileNameInPostData(*event->PostData);
    ASSERT_TRUE(FileExists(path));
    host.Stop();
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path.substr(0, path.rfind('/'))));
}

TEST(UploadFiles, RemoveLeavesFilesOfOthersAlone) {
    // A file the host did not create is left alone: the call returns false and the file remains.
    TempFolder folder;
    const std::string mine = folder.Write("p1/user.bin", "keep");
    EXPECT_FALSE(RemoveUploadFile(mine));
    EXPECT_TRUE(FileExists(mine));
}

// Navigate without an event hands the top-level loader a loopback http URL under the secret.
// Page-cache paths written with backslashes or slashes map alike: "<folder>\p1\homepage.html"
// becomes base + "/<secret>/p1/homepage.html". Paths outside the cache are ignored, and
// TopLevelUrl holds the last URL loaded.
TEST_F(HostServerTest, NavigateWithoutEventLoadsTheTopLevelPage) {
    std::vector<std::string> loaded;
    host.SetTopLevelLoader([&](const std::string& url) { loaded.push_back(url); });
    host.Navigate(folder.Path() + "\\p1\\homepage.html");
    host.Navigate(folder.Path() + "/p1/welcome_local.htm");
    host.Navigate("/etc/passwd");  // not a page cache file: ignored
    const std::string base = "http://127.0.0.1:" + std::to_string(host.Port());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], base + Path("homepage.html"));
    EXPECT_EQ(loaded[1], base + Path("welcome_local.htm"));
    EXPECT_EQ(host.TopLevelUrl(), loaded[1]);
    EXPECT_EQ(host.HttpUrlFor(Local("status.htm")), base + Path("status.htm"));

    // The view loads it: an ordinary navigation event.
    auto res = ClientOf(host).Get(Path("status.htm").c_str(), As("document"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// An event the host is not answering counts as already answered, so Navigate falls back to the
// top-level loader.
TEST_F(HostServerTest, NavigateDuringAnEventAlreadyAnsweredLoadsTheTopLevelPage) {
    NavigationEvent stale;
    std::vector<std::string> loaded;
    host.SetTopLevelLoader([&](const std::string& url) { loaded.push_back(url); });
    host.Navigate(Local("cfgs.htm"), &stale);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], host.HttpUrlFor(Local("cfgs.htm")));
}

// Events reach the handler only through the window-thread runner, and a host
// stopped while a request waits for its decision answers it instead of hanging.
TEST(HostWindowThread, StopReleasesRequestsWaitingForTheWindowThread) {
    TempFolder folder;
    folder.Write("p1/status.htm", "s");
    ScriptedHandler handler;
    std::promise<void> posted;
    std::vector<std::function<void()>> parked;
    std::mutex parkedLock;
    // The runner only stores each task and signals posted, so the event stays undelivered while
    // the request waits for its decision.
    BrowserHost host(folder.Path(), handler, [&](std::function<void()> task) {
        std::lock_guard lock(parkedLock);
        parked.push_back(std::move(task));
        posted.set_value();
    });
    ASSERT_TRUE(host.Start());
    // The GET runs on its own thread because it blocks until the host answers.
    auto answer = std::async(std::launch::async, [&] {
        return ClientOf(host).Get(("/" + host.Secret() + "/p1/status.htm").c_str(), {{"Sec-Fetch-Dest", "document"}});
    });
    // Once a task is posted, the request waits on the window thread, and the handler has not yet
    // been called.
    posted.get_future().wait();
    EXPECT_TRUE(handler.Seen().empty());
    // Stop must answer the waiting request with 503, and the call to get below returns instead of
    // blocking.
    host.Stop();
    auto res = answer.get();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    // The parked task runs late, after the host stopped: no event.
    std::lock_guard lock(parkedLock);
    // Parked tasks run here, after Stop, and must not reach the handler.
    for (auto& task : parked) task();
    EXPECT_TRUE(handler.Seen().empty());
}

}  // namespace
}  // namespace halvoran::test
