// The window stays alive while the logic waits for the printer: during a
// Connect to a printer that never answers (10 s until the read gives up) the
// window's thread keeps running timers, a resize is laid out once the Connect
// has ended, the busy cursor shows, clicks on the buttons and on a link of the page are not
// acted on, neither during the wait nor after it, and a close request waits
// for the Connect to end.
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

#include "texts/texts.h"
#include "desktop_fixture.h"
#include "gui/status_bar_widget.h"
#include "gui/web_view.h"

namespace halvoran::test {
namespace {

using Ticks = std::chrono::steady_clock;
using DesktopResponsive = DesktopTest;

// A link over the top left corner of the page that counts its clicks and
// goes nowhere.
constexpr const char* kProbeLink =
    "(function(){ const a = document.createElement('a'); a.href = 'status.htm'; a.textContent = 'probe';"
    " a.style = 'position:fixed;left:0;top:0;width:200px;height:100px;display:block;z-index:99';"
    " window.probeClicks = 0;"
    " a.addEventListener('click', e => { window.probeClicks++; e.preventDefault(); });"
    " document.body.appendChild(a); return 'ok'; })()";

TEST_F(DesktopResponsive, ConnectToSilentPrinterKeepsTheWindowAlive) {
    StartWindow({"--silent-after", "0"});
    MainWindow& window = session_->Window();
    ASSERT_EQ(Js(kProbeLink), "ok");
    QWidget* surface = window.View()->focusProxy();
    ASSERT_NE(surface, nullptr);
    const QPoint onLink(50, 50);
    // The click reaches the page while the window is free.
    QTest::mouseClick(surface, Qt::LeftButton, {}, onLink);
    ASSERT_TRUE(WaitFor([&] { return Js("String(window.probeClicks)") == "1"; }, 5000));

    // A timer on the window's thread, its ticks counted per second of the
    // wait: the window's thread keeps running through all of it. (How long
    // the longest pause is, is measured in the bench, not here.)
    Ticks::time_point start;
    std::vector<int> ticksPerSecond;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto second = static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(Ticks::now() - start).count());
        if (ticksPerSecond.size() <= second) ticksPerSecond.resize(second + 1);
        ++ticksPerSecond[second];
    });

    // What happens during the wait, recorded and checked after it.
    bool busyCursor = false;
    QSize resized;
    QRect browserAfterResize;
    std::string statusDuring;
    bool endedDuring = true;
    QTimer::singleShot(1000, [&] {
        busyCursor = QGuiApplication::overrideCursor() != nullptr &&
                     QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        statusDuring = Status();
        window.resize(window.width() - 40, window.height() - 30);
    });
    QTimer::singleShot(1500, [&] {
        resized = window.size();
        QTest::mouseClick(window.Widget(Control::DisconnectButton), Qt::LeftButton);
        QTest::mouseClick(window.Widget(Control::ConnectButton), Qt::LeftButton);
        QTest::mouseClick(surface, Qt::LeftButton, {}, onLink);
        QTest::keyClick(window.Widget(Control::ConnectButton), Qt::Key_Space);
        window.close();
        endedDuring = window.Ended();
    });

    start = Ticks::now();
    ticker.start(10);
    ClickButton(Control::ConnectButton);  // returns when the Connect has ended
    ticker.stop();
    const auto waited = Ticks::now() - start;
    // The resize reached the logic as a request queued behind the Connect.
    browserAfterResize = window.Widget(Control::Browser)->geometry();

    EXPECT_GT(waited, std::chrono::seconds(9)) << "the silent printer did not make the Connect wait";
    const size_t wholeSeconds = static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
    ASSERT_GE(ticksPerSecond.size(), wholeSeconds);
    for (size_t second = 0; second < wholeSeconds; ++second)
        EXPECT_GT(ticksPerSecond[second], 0) << "the window's thread stood still in second " << second << " of the wait";
    EXPECT_EQ(statusDuring, text::Connecting.English);
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(browserAfterResize, QRect(2, 2, resized.width() - 4, resized.height() - 112));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The close request ran after the failed Connect: Disconnect, which ends
    // the window without another text.
    EXPECT_FALSE(endedDuring);
    EXPECT_TRUE(WaitFor([&] { return window.Ended(); }, 5000));
    EXPECT_EQ(Status(), text::ConnectFailed.English);
    EXPECT_TRUE(StatusIsError());
    // The window tells why after the system's text.
    const std::string cause = session_->Dialog().StatusBar().CauseText();
    EXPECT_NE(cause.find(": no answer within 10 s (0 of 4 bytes arrived) (read): check the cable"), std::string::npos)
        << cause;
    EXPECT_TRUE(session_->Window().StatusBarControl()->ShownText(1).contains(QString::fromStdString(cause)));

    // Nothing clicked during the wait happened afterwards either: no second
    // Connect, no Disconnect text, no click on the page.
    QTest::qWait(500);
    EXPECT_EQ(Status(), text::ConnectFailed.English);
    std::vector<std::string> shown = ShownTexts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), text::Connecting.English), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), text::NotConnected.English), 1);
    EXPECT_EQ(Js("String(window.probeClicks)"), "1");
    EXPECT_TRUE(ShowsWelcomePage());
}

}  // namespace
}  // namespace halvoran::test
