// halvoran-bench-desktop: the desktop program's window driven for bench/run.sh.
// It runs the same window, logic and browser host as halvoran-config, from a
// program folder that holds p1, with the serial port pointed at a device.
//   gap   FOLDER DEVICE        clicks Connect (the printer should be silent)
//                              and prints "gap_ms MAX connect_s WALL": the
//                              longest time between two ticks of a 1 ms timer
//                              on the window's thread while the Connect ran
//   pages FOLDER DEVICE N...   connects, then follows links of the printer's
//                              table of contents, and after each count N of
//                              pages prints "pss_kib N KIB": the memory of the
//                              process and its QtWebEngine helpers
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/program_places.h"
#include "gui/desktop_session.h"
#include "gui/engine_setup.h"
#include "gui/web_view.h"
#include "pss_tree.h"

namespace {

using namespace halvoran;
using Ticks = std::chrono::steady_clock;

// Pages that the printer's table of contents opens in the main frame, followed in turn.
const char* const kPages[] = {"printer.htm", "font.htm",    "form.htm",    "codes.htm",    "report.htm",
                              "cfgs.htm",    "ser.htm",     "setlogp.htm", "setgen.htm",   "settcp.htm",
                              "setsnmp.htm", "embmail.htm", "password.htm", "panelkey.htm", "welcome.htm"};

// Runs the window's events until done() holds or timeoutMs has passed.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const Ticks::time_point until = Ticks::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Ticks::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(10000);
    }
    return true;
}

class Driver {
public:
    Driver(const std::string& folder, const std::string& device)
        : session_(PortablePlaces(folder + "/halvoran-config"), DesktopOptions{device, {}}) {}

    bool Start() {
        if (!session_.Start()) return false;
        return RunUntil([&] { return Eval("location.pathname.endsWith('/welcome_local.htm') && "
                                          "document.readyState == 'complete'") == "true"; },
                        30000);
    }

    // Script result as text; empty when the page did not answer.
    std::string Eval(const std::string& script) {
        auto answer = std::make_shared<std::optional<std::string>>();
        session_.Window().View()->page()->runJavaScript(
            QString::fromStdString(script), [answer](const QVariant& value) { *answer = value.toString().toStdString(); });
        RunUntil([&] { return answer->has_value(); }, 10000);
        return answer->value_or("");
    }

    std::string InFrame(const std::string& frame, const std::string& body) {
        return Eval("(function(){ try { const doc = document.querySelector('frame[name=\"" + frame +
                    "\"]').contentDocument; " + body + " } catch (e) { return ''; } })()");
    }

    void ClickConnect() { static_cast<QPushButton*>(session_.Window().Widget(Control::ConnectButton))->click(); }
    // Runs the event loop until the window is no longer busy with an operation.
    void WaitWhileBusy() {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (session_.Window().Busy() == 0) loop.quit();
        });
        poll.start(5);
        loop.exec();
    }

    bool ShowsInMain(const std::string& page) {
        return InFrame("main", "return String(doc.readyState == 'complete' && doc.location.pathname.endsWith('/" +
                                   page + "'));") == "true";
    }

    bool Follow(const std::string& page) {
        if (InFrame("toc", "doc.querySelector('a[href=\"" + page + "\"]').click(); return 'ok';") != "ok") return false;
        return RunUntil([&] { return ShowsInMain(page); }, 30000);
    }

private:
    DesktopSession session_;
};

int Gap(Driver& driver) {
    Ticks::time_point last = Ticks::now();
    Ticks::duration longest{};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Ticks::time_point now = Ticks::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    const Ticks::time_point start = Ticks::now();
    last = start;
    ticker.start(1);
    driver.ClickConnect();
    driver.WaitWhileBusy();
    ticker.stop();
    using Ms = std::chrono::duration<double, std::milli>;
    std::printf("gap_ms %.1f connect_s %.3f\n", Ms(longest).count(), Ms(Ticks::now() - start).count() / 1000);
    return 0;
}

int Pages(Driver& driver, std::vector<int> counts) {
    driver.ClickConnect();
    if (!RunUntil([&] { return driver.ShowsInMain("welcome.htm"); }, 60000)) {
        std::fprintf(stderr, "halvoran-bench-desktop: the home page did not load\n");
        return 1;
    }
    std::sort(counts.begin(), counts.end());
    int followed = 0;
    for (int count : counts) {
        for (; followed < count; ++followed) {
            const char* page = kPages[followed % std::size(kPages)];
            if (!driver.Follow(page)) {
                std::fprintf(stderr, "halvoran-bench-desktop: %s did not load\n", page);
                return 1;
            }
        }
        // Settled: the engine frees what the last page left behind.
        RunUntil([] { return false; }, 2000);
        std::printf("pss_kib %d %llu\n", count, static_cast<unsigned long long>(bench::PssTreeKib(getpid())));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareWebEngine();
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3 || (args[0] != "gap" && args[0] != "pages")) {
        std::fprintf(stderr, "usage: halvoran-bench-desktop gap FOLDER DEVICE | pages FOLDER DEVICE N...\n");
        return 2;
    }
    Driver driver(args[1], args[2]);
    if (!driver.Start()) {
        std::fprintf(stderr, "halvoran-bench-desktop: the welcome page did not load\n");
        return 1;
    }
    if (args[0] == "gap") return Gap(driver);
    std::vector<int> counts;
    for (size_t i = 3; i < args.size(); ++i) counts.push_back(std::stoi(args[i]));
    return Pages(driver, counts);
}
