/*
 * Provides the desktop test helpers: a sleeper that shortens waits, a child process running
 * halvoran-sim, a timer-driven dialog answerer and the DesktopTest fixture. SetUp copies the page
 * resources into the cache and creates the answerer. StartWindow then starts the simulator, builds
 * the session, hands it the short sleeper before Start, records status messages and waits for the
 * welcome page. Every polling helper rests on WaitFor, which runs Qt events between checks, so
 * timers and script callbacks only progress while a helper waits. TearDown disconnects and waits
 * for the window to end, then destroys the session and the answerer and stops the simulator, in
 * that order.
 */
#include "desktop_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui/status_bar_widget.h"
#include "gui/web_view.h"

namespace halvoran::test {

// Integer division, so 1500 ms sleeps 150 ms and any wait under 10 ms does not sleep at all.
void ShortSleeper::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10)); }

// --- simulated printer ---

SimulatedPrinter::~SimulatedPrinter() { Stop(); }

bool SimulatedPrinter::Start(const std::string& link, const QStringList& options) {
    QStringList args{"--pty", "--quiet", "--link", QString::fromStdString(link)};
    args += options;
    // The simulator's error output goes straight to the test's own output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(HALVORAN_BIN_DIR "/halvoran-sim"), args);
    if (!process_.waitForStarted(5000)) return false;
    // The simulator creates the link only after it has started, so this polls up to 100 times at
    // 50 ms (about five seconds); the result is the final existence check.
    for (int i = 0; i < 100 && !QFileInfo::exists(QString::fromStdString(link)); ++i) QTest::qWait(50);
    return QFileInfo::exists(QString::fromStdString(link));
}

void SimulatedPrinter::Stop() {
    // Returns early when not running, so the destructor's call after an explicit Stop does
    // nothing.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // Asks politely first and kills only if the process has not ended within three seconds, then
    // waits again for the kill to take effect.
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
}

// --- dialogs ---

DialogAnswerer::DialogAnswerer() : timer_(new QTimer(this)) {
    // Poll fires every 30 ms, but only while the event loop runs, for example inside WaitFor or a
    // dialog's own loop.
    connect(timer_, &QTimer::timeout, this, &DialogAnswerer::Poll);
    timer_->start(30);
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::AnswerBox(bool ok) { answers_.push_back({Answer::Box, ok, {}}); }

void DialogAnswerer::AnswerFile(const std::string& path) { answers_.push_back({Answer::File, true, path}); }

void DialogAnswerer::AnswerAbout() { answers_.push_back({Answer::About, true, {}}); }

void DialogAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Only the front answer is considered; if the open modal is of another kind, nothing happens
    // and the answer stays queued for a later poll.
    if (modal == nullptr || answers_.empty() || !modal->isVisible()) return;
    Answer answer = answers_.front();
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && answer.Kind == Answer::Box) {
        answers_.erase(answers_.begin());
        BoxTexts.push_back(box->text().toStdString());
        BoxCaptions.push_back(box->windowTitle().toStdString());
        // The box must offer the chosen button, OK for true and Cancel for false.
        box->button(answer.Ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    } else if (modal->objectName() == QLatin1String("AboutBox") && answer.Kind == Answer::About) {
        answers_.erase(answers_.begin());
        AboutTexts.push_back(modal->windowTitle().toStdString());
        // The window title comes first, followed by each label's text.
        for (QLabel* label : modal->findChildren<QLabel*>()) AboutTexts.push_back(label->text().toStdString());
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("OK")) button->click();
        }
    } else if (auto* files = qobject_cast<QFileDialog*>(modal); files && answer.Kind == Answer::File) {
        answers_.erase(answers_.begin());
        FileDialogFilters.push_back(files->selectedNameFilter().toStdString());
        // Typed into the file name field and confirmed with Enter, as a user does.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The answer has already been removed here, so without the field the dialog stays open
        // with nothing queued for it.
        if (name == nullptr) return;
        name->setText(QString::fromStdString(answer.Path));
        QTest::keyClick(name, Qt::Key_Return);
    }
}

// --- the window ---


void DesktopTest::SetUp() {
    // Files already in the cache are replaced by the resource copies.
    std::filesystem::copy(HALVORAN_SOURCE_DIR "/resources/p1", folder_.PageCache(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    link_ = folder_.Path() + "/printer-link";
    answerer_ = std::make_unique<DialogAnswerer>();
}

void DesktopTest::StartWindow(const QStringList& simOptions, const std::string& device) {
    ASSERT_TRUE(printer_.Start(link_, simOptions)) << "halvoran-sim did not start";
    // An empty device means the window's port uses the simulator's link.
    DesktopOptions options{device.empty() ? link_ : device};
    session_ = std::make_unique<DesktopSession>(PortablePlaces(folder_.Path() + "/halvoran-config"), options);
    // Set before the logic thread is given anything to do.
    session_->Dialog().Bridge().Pause = &sleeper_;
    StatusBarWidget* bar = session_->Window().StatusBarControl();
    // Only consecutive repeats are dropped: showing A, A, B, A records A, B, A.
    QObject::connect(bar, &StatusBarWidget::MessageShown, bar, [this](const QString& shown) {
        const std::string text = shown.toStdString();
        if (shown_.empty() || shown_.back() != text) shown_.push_back(text);
    });
    ASSERT_TRUE(session_->Start());
    ASSERT_TRUE(WaitFor([&] { return ShowsWelcomePage(); })) << "welcome page not shown: " << Js("location.href");
}

void DesktopTest::TearDown() {
    if (session_ && !session_->Window().Ended()) {
        // Leave as a user would: Disconnect, then close.
        session_->Window().Request([](CvkDlg& dialog) {
            dialog.Closing = 1;
            dialog.OnDisconnect();
        });
        WaitFor([&] { return session_->Window().Ended(); }, 5000);
    }
    // The session goes before the answerer and before the simulator stops, so the window no longer
    // talks to either.
    session_.reset();
    answerer_.reset();
    printer_.Stop();
}

bool DesktopTest::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A condition that is already true returns at once without running events; the deadline is
    // checked only after a failed check.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QTest::qWait(20);
    }
    return true;
}

std::string DesktopTest::Status() { return session_->Window().StatusBarControl()->Message(); }

bool DesktopTest::StatusIsError() { return session_->Window().StatusBarControl()->IsError(); }

std::vector<std::string> DesktopTest::ShownTexts() { return shown_; }

bool DesktopTest::WasShown(const std::string& text) {
    std::vector<std::string> texts = ShownTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string DesktopTest::Js(const std::string& script) {
    // Held in a shared pointer so a callback arriving after the ten-second time-out writes into
    // live storage and not into a finished stack frame.
    auto result = std::make_shared<std::optional<std::string>>();
    session_->Window().View()->page()->runJavaScript(QString::fromStdString(script), [result](const QVariant& value) {
        *result = value.toString().toStdString();
    });
    if (!WaitFor([&] { return result->has_value(); }, 10000)) return "<no answer>";
    return **result;
}

std::string DesktopTest::InFrame(const std::string& frame, const std::string& body) {
    // Any exception, such as a missing frame, comes back as text starting with "error: " instead
    // of failing the script.
    return Js("(function(){ try { const doc = document.querySelector('frame[name=\"" + frame + "\"]').contentDocument; " + body +
              " } catch (e) { return 'error: ' + e; } })()");
}

std::string DesktopTest::FrameTitle(const std::string& frame) {
    // Yields "" until the document is complete, so a half-loaded page never matches a title.
    return InFrame(frame, "return doc.readyState == 'complete' ? doc.title : '';");
}

bool DesktopTest::ShowsWelcomePage() {
    // Js returns the script's boolean as the text "true" or "false".
    return Js("location.pathname.endsWith('/p1/welcome_local.htm') && document.readyState == 'complete'") == "true";
}

bool DesktopTest::WaitForFrameTitle(const std::string& frame, const std::string& title, int timeoutMs) {
    return WaitFor([&] { return FrameTitle(frame) == title; }, timeoutMs);
}

void DesktopTest::ClickButton(Control button) {
    auto* widget = qobject_cast<QAbstractButton*>(session_->Window().Widget(button));
    ASSERT_NE(widget, nullptr);
    // A disabled button fails the test before any click is sent.
    ASSERT_TRUE(widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
    // The click's operation runs on the logic thread; the window stays busy until it has ended.
    ASSERT_TRUE(WaitFor([&] { return session_->Window().Busy() == 0; }, 30000));
}

void DesktopTest::ConnectAndWaitForHomePage() {
    ClickButton(Control::ConnectButton);
    ASSERT_TRUE(WaitFor([&] {
        for (const char* frame : kHomeFrames) {
            // rfind with position 0 tests for a prefix: each frame's title must start with
            // "Halvoran P1".
            if (FrameTitle(frame).rfind("Halvoran P1", 0) != 0) return false;
        }
        return true;
    })) << "home page frames not loaded; status: " << Status() << "\npage: " << Js("location.href") << "\n"
        << [&] {
               std::string titles;
               for (const char* frame : kHomeFrames) titles += std::string(frame) + ": " + FrameTitle(frame) + "\n";
               return titles;
           }();
}

void DesktopTest::ClickLink(const std::string& frame, const std::string& href) {
    // The script returns "ok" only after the click; a missing link gives InFrame's error text and
    // fails the assertion.
    ASSERT_EQ(InFrame(frame, "doc.querySelector('a[href=\"" + href + "\"]').click(); return 'ok';"), "ok");
}

void DesktopTest::Screenshot(const std::string& name) {
    const QByteArray prefix = qgetenv("HALVORAN_SCREENSHOTS");
    // With the variable unset, no screenshot is taken and there is no extra wait.
    if (prefix.isEmpty()) return;
    QTest::qWait(300);  // let the engine draw its last frame
    session_->Window().grab().save(QString::fromUtf8(prefix) + QString::fromStdString(name) + ".png");
}

}  // namespace halvoran::test
