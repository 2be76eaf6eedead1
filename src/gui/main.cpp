// halvoran-config: the desktop Config Tool.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/vk_app.h"
#include "gui/app_icon.h"
#include "gui/command_line.h"
#include "gui/desktop_session.h"
#include "gui/engine_setup.h"
#include "gui/signal_close.h"
#include "platform/instance_lock.h"
#include "platform/link_trace.h"
#include "platform/program_path.h"
#include "texts/texts.h"

// Exit codes: 0 for --version or a window run that ended normally, 2 for bad arguments or a trace
// that cannot start, and 1 for any other start-up result or a failed session.
int main(int argc, char** argv) {
    using namespace halvoran;
    // Answered before Qt starts, so it needs no display.
    if (AsksForVersion(argc, argv)) {
        std::printf("halvoran-config %s\n", text::Version);
        return 0;
    }
    PrepareWebEngine();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
    QApplication::setWindowIcon(AppIcon());
    // SIGINT, SIGTERM and SIGHUP close the window as its close box does.
    SignalClose signalClose;

    // QApplication has taken its own options out of argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<DesktopOptions> options = ParseCommandLine(args, error);
    if (!options) {
        std::fprintf(stderr, "halvoran-config: %s\n%s", error.c_str(), kUsage);
        return 2;
    }

    // The trace starts only when --trace was given; if it fails, the program ends before the
    // instance lock is taken or any window is built.
    if (!options->TraceFile.empty() && !trace::Start(options->TraceFile, error)) {
        std::fprintf(stderr, "halvoran-config: %s\n", error.c_str());
        return 2;
    }

    DesktopApp desktop(*options);
    CvkApp program;
    const std::string lockFolder = RuntimeFolder();
    // InitInstance uses desktop for its start-up message boxes and for DesktopApp::RunMainWindow,
    // which sets Failed when the browser host cannot listen.
    StartResult result =
        program.InitInstance(desktop, lockFolder, ChoosePlaces(ProgramFilePath(), CurrentUserFolders()));
    // strerror turns the lock's saved error number into text for the message.
    if (result == StartResult::LockFailed) {
        std::fprintf(stderr, "halvoran-config: cannot take the single-instance lock in '%s': %s\n",
                     lockFolder.c_str(), std::strerror(program.InstanceMutex.Error()));
    }
    // Success needs both conditions, e.g. Ran with a host that could not listen still gives 1.
    return result == StartResult::Ran && !desktop.Failed() ? 0 : 1;
}
