#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include "texts/texts.h"
#include "app/vk_dlg.h"
#include "gui/about_box.h"
#include "gui/app_icon.h"
#include "gui/group_frame.h"
#include "app/layout.h"
#include "app/status_bar.h"
#include "gui/status_bar_widget.h"
#include "gui/web_view.h"

namespace halvoran {

namespace {

// Template 102 is laid out in dialog units of its 9-point font; at 96 dots per
// inch one unit is about 1.5 pixels each way. Only the first placement uses
// these, the layout rule moves everything afterwards.
QRect FromDialogUnits(int x, int y, int w, int h) {
    auto px = [](int units) { return units * 3 / 2; };
    return QRect(px(x), px(y), px(w), px(h));
}

// The closed height of a drop-down list follows its font, as on the platform.
void FitListHeight(QComboBox* list) { list->resize(list->width(), list->sizeHint().height()); }

// A button keeps its template height and grows wider only when its text
// needs more room; a taller font would push it into the serial group below.
void FitButton(QPushButton* button) {
    button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MainWindow::MainWindow() {
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    enabled_.fill(true);
    CreateControls();
    resize(FromDialogUnits(0, 0, 748, 490).size());
}

MainWindow::~MainWindow() {
    calls_.Stop();
    if (busy_ > 0) QGuiApplication::restoreOverrideCursor();
}

void MainWindow::AssertQtThread() const { Q_ASSERT(QThread::currentThread() == thread()); }

void MainWindow::CreateControls() {
    view_ = new WebView(this);
    auto* connect = new QPushButton(this);
    auto* disconnect = new QPushButton(this);
    auto* interfaceLabel = new QLabel(this);
    auto* interfaceList = new QComboBox(this);
    auto* portNumberList = new QComboBox(this);
    auto* serialGroup = new GroupFrame(this);
    auto* baudLabel = new QLabel(this);
    auto* baudList = new QComboBox(this);
    auto* formatLabel = new QLabel(this);
    auto* formatList = new QComboBox(this);
    statusBar_ = new StatusBarWidget(this);
    statusBar_->hide();  // created by the window's start-up

    // The group frame lies behind the serial settings it surrounds.
    serialGroup->lower();
    view_->setGeometry(FromDialogUnits(7, 7, 734, 277));
    connect->setGeometry(FromDialogUnits(232, 456, 50, 18));
    disconnect->setGeometry(FromDialogUnits(309, 456, 60, 18));
    interfaceLabel->setGeometry(FromDialogUnits(13, 462, 67, 22));
    interfaceList->setGeometry(FromDialogUnits(85, 459, 111, 14));
    portNumberList->setGeometry(FromDialogUnits(200, 459, 29, 14));
    serialGroup->setGeometry(FromDialogUnits(15, 418, 339, 29));
    baudLabel->setGeometry(FromDialogUnits(17, 431, 40, 12));
    baudList->setGeometry(FromDialogUnits(71, 428, 62, 14));
    formatLabel->setGeometry(FromDialogUnits(145, 430, 48, 12));
    formatList->setGeometry(FromDialogUnits(198, 428, 92, 14));
    for (QComboBox* list : {interfaceList, portNumberList, baudList, formatList}) {
        list->setMaxVisibleItems(8);
        FitListHeight(list);
    }
    interfaceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect->setDefault(true);

    controls_ = {view_, connect, disconnect, interfaceLabel, interfaceList, portNumberList,
                 serialGroup, baudLabel, baudList, formatLabel, formatList, statusBar_};
    const char* names[] = {"Browser", "ConnectButton", "DisconnectButton", "InterfaceLabel",
                           "InterfaceList", "PortNumberList", "SerialGroup", "BaudLabel",
                           "BaudList", "FormatLabel", "FormatList", "StatusBar"};
    for (size_t i = 0; i < controls_.size(); ++i) controls_[i]->setObjectName(QLatin1String(names[i]));

    // The window shows what Connect did; its result is for other front ends.
    QObject::connect(connect, &QPushButton::clicked, this, [this] { Request([](CvkDlg& d) { d.OnConnect(); }); });
    QObject::connect(disconnect, &QPushButton::clicked, this,
                     [this] { Request([](CvkDlg& d) { d.OnDisconnect(); }); });
    // Only a choice of the user's is reported; the logic's own selections are not.
    for (Control list : {Control::InterfaceList, Control::PortNumberList, Control::BaudList, Control::FormatList}) {
        QObject::connect(List(list), &QComboBox::activated, this, [this, list](int row) {
            if (logic_ != nullptr) logic_->Post([this, list, row] { dialog_->OnRowChosen(list, row); });
        });
    }

    // Linux has no system menu a program can extend: the About item lives in
    // the window's context menu (also over the browser) and on F1.
    aboutAction_ = new QAction(this);
    aboutAction_->setShortcut(QKeySequence::HelpContents);
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(aboutAction_, &QAction::triggered, this,
                     [this] { Request([](CvkDlg& d) { d.OnSysCommand(kAboutCommand); }); });
}

void MainWindow::Attach(CvkDlg* dialog, LogicQueue* logic) {
    dialog_ = dialog;
    logic_ = logic;
}

void MainWindow::Request(std::function<void(CvkDlg&)> request) {
    if (logic_ == nullptr || dialog_ == nullptr) return;
    if (QThread::currentThread() == thread()) {
        if (ended_) return;
        BeginBusy();
    } else {
        calls_.Show([this] { BeginBusy(); });
    }
    logic_->Post([this, request = std::move(request)] {
        request(*dialog_);
        // After everything the request showed.
        calls_.Show([this] { EndBusy(); });
    });
}

void MainWindow::BeginBusy() {
    AssertQtThread();
    if (busy_++ > 0) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (size_t c = 0; c < controls_.size(); ++c) ApplyEnabled(static_cast<Control>(c));
    // Its F1 shortcut would otherwise queue the About box behind the operation.
    aboutAction_->setEnabled(false);
}

void MainWindow::EndBusy() {
    AssertQtThread();
    if (busy_ == 0 || --busy_ > 0) return;
    // Clicks that arrived meanwhile met disabled controls: nothing is replayed.
    for (size_t c = 0; c < controls_.size(); ++c) ApplyEnabled(static_cast<Control>(c));
    aboutAction_->setEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

void MainWindow::ApplyEnabled(Control control) {
    bool startsOperations = true;
    switch (control) {
        case Control::InterfaceLabel:
        case Control::SerialGroup:
        case Control::BaudLabel:
        case Control::FormatLabel:
        case Control::StatusBar: startsOperations = false; break;
        default: break;
    }
    const int index = static_cast<int>(control);
    controls_[index]->setEnabled(enabled_[index] && !(startsOperations && busy_ > 0));
}

void MainWindow::ReportCreated() {
    AssertQtThread();
    ReportSize(0, width(), height());
}

// --- lists and controls ---

QComboBox* MainWindow::List(Control list) const { return qobject_cast<QComboBox*>(Widget(list)); }

void MainWindow::ShowList(Control list, const std::vector<std::string>& rows, int selected) {
    AssertQtThread();
    QComboBox* box = List(list);
    if (box == nullptr) return;
    box->clear();
    for (const std::string& row : rows) box->addItem(Q(row));
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
}

void MainWindow::SelectRow(Control list, int row) {
    AssertQtThread();
    QComboBox* box = List(list);
    if (box == nullptr) return;
    box->setCurrentIndex(row >= 0 && row < box->count() ? row : -1);
}

void MainWindow::SetControlText(Control control, const std::string& text) {
    AssertQtThread();
    QWidget* widget = Widget(control);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(Q(text));
        FitButton(button);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(Q(text));
    } else if (auto* group = qobject_cast<GroupFrame*>(widget)) {
        group->SetTitle(Q(text));
    }
}

void MainWindow::EnableControl(Control control, bool enabled) {
    AssertQtThread();
    enabled_[static_cast<int>(control)] = enabled;
    ApplyEnabled(control);
}

void MainWindow::MoveControl(const ControlMove& move) {
    QWidget* widget = Widget(move.Which);
    const Rect& rect = move.To;
    // The status bar control spans the client width on its own.
    widget->setGeometry(rect.Left, rect.Top, move.Which == Control::StatusBar ? width() : rect.Width, rect.Height);
}

void MainWindow::MoveControls(const std::vector<ControlMove>& moves, const Rect& repaint, bool repaintAll) {
    AssertQtThread();
    for (const ControlMove& move : moves) MoveControl(move);
    update(repaint.Left, repaint.Top, repaint.Width, repaint.Height);
    if (repaintAll) update();
}

Size MainWindow::ControlSize(Control control) const {
    AssertQtThread();
    QSize size = Widget(control)->size();
    return {size.width(), size.height()};
}

void MainWindow::SetControlFont(Control control, int pixelHeight) {
    AssertQtThread();
    // The platform's font height is the cell height (ascent plus descent);
    // Qt's pixel size is the em height, so it is shrunk until the cell fits.
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(1, pixelHeight));
    int cell = QFontMetrics(font).height();
    if (cell > pixelHeight && cell > 0) font.setPixelSize(std::max(1, pixelHeight * pixelHeight / cell));
    QWidget* widget = Widget(control);
    const QSize before = widget->size();
    widget->setFont(font);
    if (auto* list = qobject_cast<QComboBox*>(widget)) FitListHeight(list);
    if (auto* button = qobject_cast<QPushButton*>(widget)) FitButton(button);
    if (control == Control::StatusBar) DockStatusBar();
    // A control that the new font made larger moves the ones the layout rule
    // places after it: the rule runs again with the new size. Fonts are set
    // during start-up, after the first layout pass, which leaves the status
    // bar docked where it placed itself; so does this pass.
    if (widget->size() != before && lastSize_) {
        const auto sizeOf = [this](Control c) { return ControlSize(c); };
        for (const ControlMove& move : ComputeLayout(lastSize_->width(), lastSize_->height(), sizeOf))
            MoveControl(move);
        DockStatusBar();
    }
}

void MainWindow::DockStatusBar() {
    // Like the platform's status bar control, it places itself along the
    // bottom edge across the client width when created and when its font changes.
    int height = statusBar_->PreferredHeight();
    statusBar_->setGeometry(0, this->height() - height, width(), height);
}

// --- the window ---

void MainWindow::SetCaption(const std::string& caption) {
    AssertQtThread();
    setWindowTitle(Q(caption));
}

void MainWindow::ShowAboutItem(const std::string& text) {
    AssertQtThread();
    aboutAction_->setText(Q(text));
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The browser's menu shows its own actions (the About item) after the
    // engine's edit actions (WebView::contextMenuEvent).
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    addAction(aboutAction_);
    view_->addAction(aboutAction_);
}

void MainWindow::ShowAboutBox() {
    AssertQtThread();
    AboutBox box(this);
    box.exec();
}

ScreenMetrics MainWindow::Screen() const {
    AssertQtThread();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QSize size = screen->size();
    return {{size.width(), size.height()}, qRound(screen->logicalDotsPerInchY())};
}

std::optional<SizeEvent> MainWindow::PlaceWindow(const Rect& rect) {
    AssertQtThread();
    move(rect.Left, rect.Top);
    resize(rect.Width, rect.Height);
    // A hidden window gets its resize event only when shown; the logic needs
    // the size event now, as the platform sends it during the placement.
    const int type = isMaximized() ? kSizeMaximized : 0;
    if (!NoteSize(type, width(), height())) return std::nullopt;
    return SizeEvent{type, width(), height()};
}

void MainWindow::EndDialog() {
    AssertQtThread();
    // Nothing the logic queues from now on reaches the window, the end of
    // this operation included.
    calls_.Stop();
    ended_ = true;
    if (busy_ > 0) QGuiApplication::restoreOverrideCursor();
    busy_ = 0;
    hide();
    emit DialogEnded();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ReportSize(isMaximized() ? kSizeMaximized : 0, width(), height());
}

bool MainWindow::NoteSize(int type, int cx, int cy) {
    if (lastSize_ == QSize(cx, cy) && lastType_ == type) return false;
    lastSize_ = QSize(cx, cy);
    lastType_ = type;
    return true;
}

void MainWindow::ReportSize(int type, int cx, int cy) {
    if (!NoteSize(type, cx, cy) || logic_ == nullptr || ended_) return;
    logic_->Post([this, type, cx, cy] { dialog_->OnSize(type, cx, cy); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window closes only through the Disconnect command, which ends it.
    if (ended_) {
        event->accept();
        return;
    }
    event->ignore();
    RequestClose();
}

void MainWindow::RequestClose() {
    // During an operation the request waits for it, like any other command.
    Request([](CvkDlg& d) { d.OnClose(); });
}

// --- status bar ---

void MainWindow::ShowStatusBar(const StatusBarContent& content) {
    AssertQtThread();
    statusBar_->Show(content);
    if (statusBar_->isHidden()) {
        DockStatusBar();
        statusBar_->show();
    }
}

// --- dialogs ---

bool MainWindow::AskOkCancel(const std::string& text, bool warningIcon) {
    AssertQtThread();
    QMessageBox box(warningIcon ? QMessageBox::Warning : QMessageBox::NoIcon, QString::fromUtf8(text::BoxCaption),
                    Q(text), QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<std::string> MainWindow::AskSavePath(const SaveFilter& filter) {
    AssertQtThread();
    // The row shows its description; the pattern is added when the
    // description does not already end with it in parentheses.
    QString description = Q(filter.Description);
    QString pattern = Q(filter.Pattern);
    QString row = description.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')'))
                      ? description
                      : description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    QString path = QFileDialog::getSaveFileName(view_, QString(), QString(), row, nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// --- browser ---

BrowserArea MainWindow::BrowserAreaSize() const {
    AssertQtThread();
    return {view_->width(), view_->height()};
}

}  // namespace halvoran
