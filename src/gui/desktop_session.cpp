#include "gui/desktop_session.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

#include "app/port_hints.h"
#include "app/sysinfo.h"
#include "gui/startup_log.h"
#include "gui/web_view.h"
#include "link/ciface.h"
#include "texts/texts.h"

namespace halvoran {

DesktopSession::DesktopSession(const ProgramPlaces& places, DesktopOptions options)
    : options_(std::move(options)),
      host_(places.ProgramFolder, dispatcher_,
            // A navigation is an operation of the window's logic: it runs on
            // the logic thread while the host waits for its decision.
            [this](std::function<void()> task) {
                window_.Request([task = std::move(task)](CvkDlg&) { task(); });
            }),
      logicUi_(window_, window_.Calls(), host_),
      dialog_(logicUi_, logic_, ports_.WindowPorts(), places),
      dispatcher_(dialog_.Bridge()) {
    window_.Attach(&dialog_, &logic_);
}

DesktopSession::~DesktopSession() {
    // What is still queued for the logic is dropped (which releases workers
    // and host requests waiting on it), the running request is released from
    // anything it waits for on the Qt thread, and the logic thread is joined;
    // then the host answers what still waits.
    logic_.DropQueued();
    window_.StopCalls();
    logic_.Stop();
    host_.Stop();
}

bool DesktopSession::Start() {
    if (!host_.Start()) return false;
    WebView* view = window_.View();
    view->SetHost(host_.Port(), QString::fromStdString(host_.Secret()));
    // The host may ask from any thread; the view loads on the Qt thread.
    host_.SetTopLevelLoader([view](const std::string& url) {
        QMetaObject::invokeMethod(view, [view, target = QUrl(QString::fromStdString(url))] { view->load(target); },
                                  Qt::QueuedConnection);
    });

    LogFirstPageLoadIfAsked(view);
    window_.ReportCreated();
    window_.Request([this](CvkDlg& dialog) {
        // Queues left held by a run that was killed are given back first.
        ports_.ResumeLeftoverHolds();
        dialog.OnInitDialog();
        if (!options_.SerialDevice.empty()) UseSerialDevice(options_.SerialDevice);
        window_.Calls().Show([this, language = LanguageIndex()] {
            translations_.Load(language);
            window_.show();
        });
    });
    return true;
}

void DesktopSession::Run() {
    if (window_.Ended()) return;
    QObject::connect(&window_, &MainWindow::DialogEnded, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
}

void DesktopSession::UseSerialDevice(const std::string& path) {
    dialog_.SelectRow(Control::InterfaceList, kPortSerial);
    dialog_.OnInterfaceChanged();
    int row = dialog_.SelectedRow(Control::PortNumberList);
    if (row < 0) {
        row = 0;
        dialog_.SelectRow(Control::PortNumberList, row);
    }
    ports_.UseDevice(kPortSerial, row + 1, path);
    // The number's hint names the device it now opens.
    ShowPortHints(logicUi_, dialog_.Link().Ports(), kPortSerial);
}

void DesktopApp::ShowStartupMessage(const std::string& text) {
    // Captioned with the program's name, as the application has no title of its own.
    QMessageBox box(QMessageBox::Warning, QFileInfo(QCoreApplication::applicationFilePath()).baseName(),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void DesktopApp::RunMainWindow(const ProgramPlaces& places) {
    DesktopSession session(places, options_);
    if (!session.Start()) {
        std::fprintf(stderr, "halvoran-config: the browser host cannot listen on 127.0.0.1\n");
        failed_ = true;
        return;
    }
    session.Run();
}

}  // namespace halvoran
