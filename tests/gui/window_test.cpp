// The desktop window end to end: start-up, Connect, browsing the printer's
// pages, forms, and Disconnect, with the simulated printer on a pty.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "texts/texts.h"
#include "desktop_fixture.h"
#include "gui/status_bar_widget.h"
#include "gui/web_view.h"

namespace halvoran::test {
namespace {

using DesktopWindow = DesktopTest;

// The text a list control shows as chosen; the control must be a QComboBox, because the result of
// qobject_cast is used without a null check.
std::string ListText(DesktopSession& session, Control list) {
    return qobject_cast<QComboBox*>(session.Window().Widget(list))->currentText().toStdString();
}

// Start-up alone, with no Connect: the status text, the interface and port lists, the layout and
// the icon are checked as the window first shows them.
TEST_F(DesktopWindow, StartsWithWelcomePageAndComPortReady) {
    StartWindow();
    EXPECT_EQ(Status(), text::NotConnected.English);
    EXPECT_FALSE(StatusIsError());
    EXPECT_TRUE(WasShown(text::NotConnected.English));
    MainWindow& window = session_->Window();
    // The version string follows the title text directly, with no separator added here.
    EXPECT_EQ(window.windowTitle().toStdString(), std::string(text::WindowTitle.English) + text::Version);
    EXPECT_EQ(ListText(*session_, Control::InterfaceList), text::InterfaceCom.English);
    EXPECT_EQ(ListText(*session_, Control::PortNumberList), "1");
    EXPECT_TRUE(window.Widget(Control::BaudList)->isEnabled());
    // The welcome page fills the browser area, which ends 112 pixels above the bottom.
    QRect browser = window.Widget(Control::Browser)->geometry();
    // For an 800 by 600 window this is QRect(2, 2, 796, 488): a 2-pixel margin on the left, top
    // and right, and the rest of the height left for the controls and the status bar.
    EXPECT_EQ(browser, QRect(2, 2, window.width() - 4, window.height() - 112));
    QRect bar = window.StatusBarControl()->geometry();
    // QRect::bottom() is top + height - 1, so equality with height - 1 means the bar reaches the
    // last pixel row of the window.
    EXPECT_EQ(bar.bottom(), window.height() - 1) << "status bar not along the bottom edge";
    EXPECT_FALSE(window.windowIcon().isNull());
    Screenshot("welcome");
}

TEST_F(DesktopWindow, ConnectShowsHomePageAndFollowsLinks) {
    StartWindow();
    ConnectAndWaitForHomePage();
    // The wait message was on screen while the handshake blocked the window.
    std::vector<std::string> shown = ShownTexts();
    // std::find takes the first time each text was shown, so the order check compares the first
    // Connecting with the first Connected.
    auto connecting = std::find(shown.begin(), shown.end(), text::Connecting.English);
    auto connected = std::find(shown.begin(), shown.end(), text::Connected.English);
    ASSERT_NE(connecting, shown.end());
    ASSERT_NE(connected, shown.end());
    EXPECT_LT(connecting, connected);
    EXPECT_EQ(TopTitle(), "Halvoran Printer Config Tool");
    // While connected, the Connect button stays disabled until a Disconnect or a failure enables
    // it again.
    EXPECT_FALSE(session_->Window().Widget(Control::ConnectButton)->isEnabled());
    Screenshot("connected");

    ClickLink("toc", "cfgs.htm");
    // The frame title comes from the page, while the status text, the path followed by the loaded
    // text, comes from the window; both are waited for.
    ASSERT_TRUE(WaitForFrameTitle("main", "Halvoran P1 - Printing")) << Status();
    EXPECT_TRUE(WaitFor([&] { return Status() == std::string("/cfgs.htm") + text::PageLoaded.English; })) << Status();
    EXPECT_FALSE(StatusIsError());
    // The page came through the host, not from anywhere else.
    EXPECT_NE(InFrame("main", "return doc.location.href;").find(session_->Host().Secret()), std::string::npos);
}

TEST_F(DesktopWindow, SettingsFormIsPostedToThePrinter) {
    StartWindow();
    ConnectAndWaitForHomePage();
    ClickLink("toc", "cfgs.htm");
    ASSERT_TRUE(WaitForFrameTitle("main", "Halvoran P1 - Printing"));
    std::string before = InFrame("main", "return doc.querySelector('input[name=\"print.darkness\"]').value;");
    // A value different from the current one, so the check after the second visit cannot pass with
    // the old value: "17" becomes "18", and anything else becomes "17".
    std::string wanted = before == "17" ? "18" : "17";
    ASSERT_EQ(InFrame("main", "doc.querySelector('input[name=\"print.darkness\"]').value = '" + wanted +
                                  "'; doc.querySelector('form').submit(); return 'ok';"),
              "ok");
    // find() == 0 means the status starts with the path of the page the form posts to, whatever
    // text follows it.
    ASSERT_TRUE(WaitFor([&] { return Status().find("/prscfgs.htm") == 0; })) << Status();

    // The printer keeps the new value: the page shows it when visited again.
    ClickLink("toc", "welcome.htm");
    ASSERT_TRUE(WaitForFrameTitle("main", "Halvoran P1 - Welcome"));
    // Going to the welcome page first makes the wait below see a new load of cfgs.htm, not the
    // frame still showing the old one.
    ClickLink("toc", "cfgs.htm");
    ASSERT_TRUE(WaitForFrameTitle("main", "Halvoran P1 - Printing"));
    // The field is read again until it matches, since it may be read before the page has been
    // filled in.
    EXPECT_TRUE(WaitFor([&] {
        return InFrame("main", "return doc.querySelector('input[name=\"print.darkness\"]').value;") == wanted;
    }));
}

TEST_F(DesktopWindow, FailedConnectIsRedAndDisconnectReturnsToWelcome) {
    // The second argument points the window's port at a path that does not exist in the test
    // folder, so the open fails.
    StartWindow({}, folder_.Path() + "/no-such-device");
    ClickButton(Control::ConnectButton);
    EXPECT_EQ(Status(), text::ConnectFailed.English);
    EXPECT_TRUE(StatusIsError());
    // Part 1 of the status bar is the one with the status text, and it takes the error colour.
    EXPECT_EQ(session_->Dialog().StatusBar().PartColor(1), CColorStatusBar::ErrorColor);
    // The cause follows the text in the status bar, whole in its tooltip.
    const QString cause = session_->Window().Widget(Control::StatusBar)->toolTip();
    // The tooltip gives the path, the system's text, the failing call in brackets and the advice.
    EXPECT_TRUE(cause.contains("no-such-device: No such file or directory (open): no such device")) << cause.toStdString();
    EXPECT_TRUE(session_->Window().Widget(Control::ConnectButton)->isEnabled());
    Screenshot("error");

    // Pointed at the printer, the next Connect succeeds and Disconnect ends it.
    session_->Logic().Post([this] { session_->ComPorts().Override(1, link_); });
    ConnectAndWaitForHomePage();
    EXPECT_FALSE(StatusIsError());
    // Disconnect brings back the not-connected text and the welcome page, and enables Connect
    // again.
    ClickButton(Control::DisconnectButton);
    EXPECT_EQ(Status(), text::NotConnected.English);
    EXPECT_TRUE(WaitFor([&] { return ShowsWelcomePage(); }));
    EXPECT_TRUE(session_->Window().Widget(Control::ConnectButton)->isEnabled());
}

TEST_F(DesktopWindow, ViewNeverLeavesTheHost) {
    StartWindow();
    HostPage* page = session_->Window().View()->Page();
    const int port = session_->Host().Port();
    const QString secret = QString::fromStdString(session_->Host().Secret());
    struct Case {
        QString Url;
        bool Allowed;
    } cases[] = {
        {QString("http://127.0.0.1:%1/%2/p1/homepage.html").arg(port).arg(secret), true},
        {QString("http://localhost:%1/%2/p1/cfgs.htm").arg(port).arg(secret), true},
        {QString("http://127.0.0.1:%1/p1/homepage.html").arg(port), false},       // no secret
        {QString("http://127.0.0.1:%1/%2/p1/x").arg(port + 1).arg(secret), false},  // another port
        {QString("https://127.0.0.1:%1/%2/p1/x").arg(port).arg(secret), false},
        {QString("http://example.com/%1/p1/x").arg(secret), false},
        {QString("file:///etc/passwd"), false},
    };
    // Only the first two cases pass: http on loopback, by address or by name, on the host's port
    // and with the secret as the first path segment. A missing secret, another port, https,
    // another host or a file URL is refused.
    for (const Case& c : cases) EXPECT_EQ(IsHostUrl(QUrl(c.Url), port, secret), c.Allowed) << c.Url.toStdString();

    // A page that tries to leave keeps the view where it is.
    Js("window.location.href = 'http://example.com/';");
    // The pause gives the page's navigation time to happen; the title and URL checks then show it
    // was refused.
    QTest::qWait(500);
    EXPECT_EQ(TopTitle(), "Halvoran Printer Config Tool");
    EXPECT_TRUE(page->url().toString().contains(secret));
    // The trailing 'ok' gives the script a result, so Js returns once window.open has run.
    Js("window.open('http://example.com/'); 'ok'");
    QTest::qWait(300);
    EXPECT_TRUE(page->url().toString().contains(secret));
}

TEST_F(DesktopWindow, AboutItemShowsTheAboutBox) {
    StartWindow();
    QAction* about = session_->Window().AboutAction();
    EXPECT_EQ(about->text().toStdString(), text::AboutItem.English);
    EXPECT_TRUE(session_->Window().actions().contains(about)) << "not in the window's context menu";
    // The answerer is set before the trigger, so the about box is answered as soon as it opens.
    answerer_->AnswerAbout();
    about->trigger();
    EXPECT_TRUE(WaitFor([&] { return !answerer_->Pending() && session_->Window().Busy() == 0; }));
    // The about box gets exactly these three texts, in this order.
    std::vector<std::string> expected{"About Config Tool", text::WindowTitle.English, text::Version};
    EXPECT_EQ(answerer_->AboutTexts, expected);
}

// A second copy finds the guard taken: it says so and shows no window.
TEST(DesktopStartup, SecondCopyShowsOneProgramIsRunning) {
    TempFolder folder;
    InstanceLock first;
    // The first lock takes the guard in the folder, so the program's own lock below finds it held.
    ASSERT_EQ(first.Acquire(folder.Path(), kInstanceLockName), LockResult::Acquired);
    DialogAnswerer answerer;
    // The message box about the running copy is answered with true.
    answerer.AnswerBox(true);
    DesktopApp desktop({});
    CvkApp second;
    // InitInstance uses the same folder and guard, and returns AlreadyRunning instead of starting
    // a window.
    EXPECT_EQ(second.InitInstance(desktop, folder.Path(), PortablePlaces(folder.Path() + "/halvoran-config")),
              StartResult::AlreadyRunning);
    ASSERT_EQ(answerer.BoxTexts.size(), 1u);
    EXPECT_EQ(answerer.BoxTexts[0], text::AlreadyRunning);
    // Every top-level widget is checked, so any window shown by the second copy fails the test.
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

}  // namespace
}  // namespace halvoran::test
