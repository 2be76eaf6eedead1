/*
 * Tests the page fetch that brings a printer page over the bridge into the p1 cache folder. It
 * covers when a cached file is reused or fetched again, the fix-ups made to the bytes before they
 * are written, and the status lines shown. Each test queues the printer's reply on the scripted
 * device, calls FetchPage through the fixture, then checks the cached file, the number of frames
 * written to the device and the window's lines. A communication error blocks navigation and closes
 * the port, while a failed local write leaves navigation idle and no stray file. The last tests
 * cover the reset page's transitions and ResetPageCache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <memory>

#include "bridge/page_cache.h"
#include "bridge_fixture.h"
#include "platform/files.h"

namespace halvoran::test {
namespace {

// The bridge fixture, with the page fetch as the tests call it.
class PageCacheTest : public BridgeFixture {
protected:
    // An empty reply queues nothing, so the call either relies on the cached file or meets a
    // device that never answers.
    bool Fetch(const std::string& page, const std::string& reply, bool forced = false) {
        if (!reply.empty()) device.QueueReply(MakeRecord(reply));
        // Local(page) is the page's own file in the cache; FetchPage refuses any other local path.
        return FetchPage(page, *bridge, Local(page), forced);
    }
    // Every frame written to the device counts, so each fetch that reached the printer adds
    // exactly one.
    size_t Requests() const { return device.Writes().size(); }
};

TEST_F(PageCacheTest, CachedPageIsReusedSilently) {
    ASSERT_TRUE(Fetch("/cfgs.htm", "<p>cfgs</p>"));
    EXPECT_EQ(folder.Read("p1/cfgs.htm"), "<p>cfgs</p>");
    EXPECT_EQ(window.Lines(), (std::vector<StatusLine>{{"/cfgs.htm is loaded !", false}}));
    window.Clear();
    // Nothing is queued this time, so success here can only come from the cached file; the request
    // count staying at 1 and the empty window prove it.
    ASSERT_TRUE(Fetch("/cfgs.htm", ""));
    EXPECT_EQ(Requests(), 1u);
    EXPECT_TRUE(window.Lines().empty());
}

TEST_F(PageCacheTest, AlwaysFetchedPagesAndForcedFetchesGoToThePrinter) {
    // These pages skip the cache: the second fetch goes to the printer and overwrites "first",
    // giving two requests per page.
    for (std::string_view page : AlwaysFetchPages) {
        const std::string p(page);
        ASSERT_TRUE(Fetch(p, "first"));
        ASSERT_TRUE(Fetch(p, "second")) << p;
        EXPECT_EQ(folder.Read("p1" + p), "second") << p;
    }
    EXPECT_EQ(Requests(), 2 * AlwaysFetchPages.size());
    ASSERT_TRUE(Fetch("/cfgs.htm", "old"));
    // The forced flag makes a page that is already cached go to the printer anyway.
    ASSERT_TRUE(Fetch("/cfgs.htm", "new", true));
    EXPECT_EQ(folder.Read("p1/cfgs.htm"), "new");
}

TEST_F(PageCacheTest, ChineseLoadedTextFollowsThePath) {
    // Language index 1 selects the Chinese texts; it is set back to 0 before the check so later
    // tests see English.
    SetLanguageIndex(1);
    ASSERT_TRUE(Fetch("/status.htm", "x"));
    SetLanguageIndex(0);
    EXPECT_EQ(window.Lines().back().Text, "/status.htm 已加载 !");
}

TEST_F(PageCacheTest, TgnetShowsNoText) {
    ASSERT_TRUE(Fetch("/tgnet.htm", "x"));
    EXPECT_TRUE(window.Lines().empty());
}

TEST_F(PageCacheTest, StylesheetFixupOnlyWithinFirst512Bytes) {
    struct Case {
        size_t at;
        bool blanked;
    };
    // The 13-byte path is blanked only when it lies wholly in the first 512 bytes. At 499 it spans
    // bytes 499..511 and is blanked. At 500 its last byte is 512, so it is kept.
    for (Case c : {Case{100, true}, Case{499, true}, Case{500, false}, Case{600, false}}) {
        std::string page(700, 'x');
        page.replace(c.at, 13, "/html/css.css");
        // Forced, because every case rewrites the same cached page.
        ASSERT_TRUE(Fetch("/cfgs.htm", page, true));
        std::string expected = page;
        // Only the leading "/html/" becomes six spaces, leaving "css.css" and the page length
        // unchanged.
        if (c.blanked) expected.replace(c.at, 6, "      ");
        EXPECT_EQ(folder.Read("p1/cfgs.htm"), expected) << c.at;
    }
}

TEST_F(PageCacheTest, StylesheetSearchStopsAtNul) {
    // The NUL at index 2 ends the search, so the link after it is written back unchanged.
    std::string page = "ab";
    page += '\0';
    page += "<link href=\"/html/css.css\">";
    ASSERT_TRUE(Fetch("/cfgs.htm", page));
    EXPECT_EQ(folder.Read("p1/cfgs.htm"), page);
}

TEST_F(PageCacheTest, ActionPageGetsTwoBlankTargetsBlanked) {
    const std::string t = "target=\"_blank\"";
    const std::string page = "<a " + t + ">1</a><a " + t + ">2</a><a " + t + ">3</a>";
    // Fifteen spaces, the length of target="_blank". Only the first two occurrences on /action.htm
    // are blanked, and other pages keep theirs.
    const std::string blank(15, ' ');
    ASSERT_TRUE(Fetch("/action.htm", page));
    EXPECT_EQ(folder.Read("p1/action.htm"), "<a " + blank + ">1</a><a " + blank + ">2</a><a " + t + ">3</a>");
    ASSERT_TRUE(Fetch("/other.htm", page));
    EXPECT_EQ(folder.Read("p1/other.htm"), page);
}

TEST_F(PageCacheTest, CommunicationErrorBlocksAndClosesThePort) {
    // With no answer the read times out after 10 s, which the cause text below reports.
    device.FallSilent();
    EXPECT_FALSE(Fetch("/cfgs.htm", ""));
    EXPECT_EQ(window.Lines(), (std::vector<StatusLine>{{kCommError, true}}));
    // The cause follows the system's text: which device, and what to check.
    EXPECT_NE(window.LastCause().find(": no answer within 10 s (0 of 4 bytes arrived) (read): check the cable"),
              std::string::npos)
        << window.LastCause();
    // A communication error blocks navigation, closes the port and leaves no cached file.
    EXPECT_EQ(bridge->NavState, Blocked);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(FileExists(Local("/cfgs.htm")));
}

TEST_F(PageCacheTest, OversizedRecordIsACommunicationError) {
    // One byte over the buffer is treated as a communication error, not cut short.
    device.QueueReply(MakeRecord(std::string(kPageBufferSize + 1, 'x')));
    EXPECT_FALSE(FetchPage("/big.htm", *bridge, Local("/big.htm"), false));
    EXPECT_EQ(bridge->NavState, Blocked);
    EXPECT_EQ(window.Lines().back(), (StatusLine{kCommError, true}));
}

TEST_F(PageCacheTest, PageOfExactlyBufferSizeIsWritten) {
    // The boundary case: exactly kPageBufferSize bytes are accepted whole.
    ASSERT_TRUE(Fetch("/big.htm", std::string(kPageBufferSize, 'y')));
    EXPECT_EQ(folder.Read("p1/big.htm").size(), kPageBufferSize);
}

// Only the page's own file and nothing else in p1.
std::vector<std::string> CacheEntries(const std::string& cache) {
    // Sorted, so the comparison does not depend on directory order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PageCacheTest, UnwritableFileFailsWithoutTheLoadedText) {
    // A directory with the page's name makes the file write fail.
    std::filesystem::create_directory(folder.PageCache() + "/cfgs.htm");  // a folder stands in the way
    EXPECT_FALSE(Fetch("/cfgs.htm", "x", true));
    EXPECT_TRUE(window.Lines().empty());
    // Unlike a communication error, a failed local write leaves navigation Idle and nothing else
    // behind in p1.
    EXPECT_EQ(bridge->NavState, Idle);
    EXPECT_EQ(CacheEntries(folder.PageCache()), std::vector<std::string>{"cfgs.htm"});
}

// A full disk: the file size limit makes every write past 100 bytes fail.
TEST_F(PageCacheTest, FailedWriteLeavesNoFileAndIsNotReportedLoaded) {
    Cache("/logo.htm", "old logo");
    // SIGXFSZ would end the process by default; ignoring it makes a write past the limit fail with
    // an error instead.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 100 bytes is below the 500-byte replies, so both writes fail.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool logo = Fetch("/logo.htm", std::string(500, 'l'), true);
    const bool toc = Fetch("/toc.htm", std::string(500, 't'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(logo);
    EXPECT_FALSE(toc);
    EXPECT_TRUE(window.Lines().empty());
    // The old cached logo survives the failed rewrite, and toc.htm leaves no file at all.
    EXPECT_EQ(folder.Read("p1/logo.htm"), "old logo");
    EXPECT_EQ(CacheEntries(folder.PageCache()), std::vector<std::string>{"logo.htm"});
    // The next visit fetches the missing page again.
    EXPECT_TRUE(Fetch("/toc.htm", "toc"));
    EXPECT_EQ(folder.Read("p1/toc.htm"), "toc");
}

// A symlink or FIFO in p1 is replaced by the page, never written through.
TEST_F(PageCacheTest, LinksAndFifosInTheCacheAreReplacedNotWrittenThrough) {
    folder.Write("outside.txt", "keep me");
    // Both links point outside p1, and a FIFO is added next; each must end up as a regular file
    // holding the reply, with outside.txt untouched.
    std::filesystem::create_symlink(folder.Path() + "/outside.txt", folder.PageCache() + "/status.htm");
    std::filesystem::create_symlink(folder.Path() + "/outside.txt", folder.PageCache() + "/conf.cfg");
    ASSERT_EQ(::mkfifo((folder.PageCache() + "/report.txt").c_str(), 0644), 0);
    for (const std::string page : {"/status.htm", "/conf.cfg", "/report.txt"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(Fetch(page, "reply " + page));
        // symlink_status does not follow the link, so this checks the entry itself.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Local(page))));
        EXPECT_EQ(folder.Read("p1" + page), "reply " + page);
    }
    EXPECT_EQ(folder.Read("outside.txt"), "keep me");
}

TEST_F(PageCacheTest, UnsafePagePathsAreRefusedBeforeAnythingIsTouched) {
    // A name of 260 characters in all is refused.
    const std::string longName = "/" + std::string(259, 'a');
    // Traversal, the stylesheet path, empty, root alone, a backslash, a newline and ".." are all
    // refused.
    for (std::string page : {std::string("/../sysinfo.inf"), std::string("/html/css.css"), std::string(""),
                             std::string("/"), std::string("/a\\b"), std::string("/a\nb"), std::string("/..")}) {
        EXPECT_FALSE(IsSafePagePath(page)) << page;
        EXPECT_FALSE(FetchPage(page, *bridge, folder.Path() + "/p1" + page, false)) << page;
    }
    EXPECT_FALSE(IsSafePagePath(longName));
    EXPECT_TRUE(IsSafePagePath("/status.htm"));
    // A local path that is not the page's own file is refused too.
    EXPECT_FALSE(FetchPage("/status.htm", *bridge, folder.Path() + "/sysinfo.inf", false));
    // No request went out for any refused path.
    EXPECT_EQ(Requests(), 0u);
    EXPECT_FALSE(FileExists(folder.Path() + "/sysinfo.inf"));
}

TEST_F(PageCacheTest, MissingPageCacheFolderFailsWithoutRequest) {
    // Without the cache folder the fetch fails before sending anything, and navigation stays Idle.
    std::filesystem::remove_all(folder.PageCache());
    EXPECT_FALSE(Fetch("/cfgs.htm", "x"));
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(bridge->NavState, Idle);
}

// One case per previous page: whether the restart monitor starts, the NavState expected afterwards
// and the current page afterwards.
struct ResetCase {
    const char* previous;
    bool startsMonitor;
    int navState;
    const char* currentPageAfter;
};

class ResetPage : public PageCacheTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetPage, TransitionsFromThePreviousPage) {
    const ResetCase& c = GetParam();
    // Set up as if navigating from the previous page to /reset.htm.
    bridge->PreviousPage = c.previous;
    bridge->CurrentPage = "/reset.htm";
    bridge->CurrentFile = Local("/reset.htm");
    ASSERT_TRUE(Fetch("/reset.htm", "<p>reset</p>"));
    EXPECT_EQ(folder.Read("p1/reset.htm"), "<p>reset</p>");
    EXPECT_EQ(bridge->NavState, c.navState);
    EXPECT_EQ(bridge->CurrentPage, c.currentPageAfter);
    EXPECT_EQ(bridge->CurrentFile, Local(c.currentPageAfter));
    // When the monitor starts, PreviousPage is cleared and kResetText replaces the loaded text.
    if (c.startsMonitor) {
        EXPECT_EQ(bridge->PreviousPage, "");
        EXPECT_EQ(window.Lines().back(),
                  (StatusLine{kResetText, false}));
    } else {
        EXPECT_EQ(bridge->PreviousPage, c.previous);
        EXPECT_EQ(window.Lines().back(), (StatusLine{"/reset.htm is loaded !", false}));
    }
}

// From /welcome.htm the page just loads. From /reset.htm it passes once and moves on to
// /restart.htm. From /action.htm or /restart.htm navigation is blocked on /reset.htm.
INSTANTIATE_TEST_SUITE_P(
    Previous, ResetPage,
    ::testing::Values(ResetCase{"/welcome.htm", false, Idle, "/reset.htm"},
                      ResetCase{"/reset.htm", true, PassOnce, "/restart.htm"},
                      ResetCase{"/action.htm", true, Blocked, "/reset.htm"},
                      ResetCase{"/restart.htm", true, Blocked, "/reset.htm"}));

TEST_F(PageCacheTest, ResetPageCachePrefetchesTwoAndDeletesTheRest) {
    // Seeds every table page with "old", plus a file that is not in the table.
    for (std::string_view page : PageTable) folder.Write("p1" + std::string(page), "old");
    folder.Write("p1/homepage.html", "home");
    // Only toc.htm is missing, so exactly one request is expected, and logo.htm keeps its old
    // content.
    std::filesystem::remove(Local("/toc.htm"));
    device.QueueReply(MakeRecord(std::string("toc")));
    ASSERT_TRUE(ResetPageCache(*bridge));
    EXPECT_EQ(Requests(), 1u) << "only the missing /toc.htm is fetched";
    EXPECT_EQ(folder.Read("p1/logo.htm"), "old");
    EXPECT_EQ(folder.Read("p1/toc.htm"), "toc");
    // Every table page from index 2 on is deleted, while homepage.html is left alone.
    for (size_t i = 2; i < PageTable.size(); ++i) EXPECT_FALSE(FileExists(Local(std::string(PageTable[i]))));
    EXPECT_EQ(folder.Read("p1/homepage.html"), "home");

    // A pre-fetch that fails is reported; the reset still deletes the rest.
    std::filesystem::remove(Local("/toc.htm"));
    folder.Write("p1/cfgs.htm", "old");
    // An empty reply makes the toc.htm pre-fetch fail; the result is false, but cfgs.htm is still
    // deleted.
    device.QueueReply(Bytes{});
    EXPECT_FALSE(ResetPageCache(*bridge));
    EXPECT_FALSE(FileExists(Local("/cfgs.htm")));
}

}  // namespace
}  // namespace halvoran::test
