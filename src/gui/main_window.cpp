#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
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
#include "gui/operation_runner.h"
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
    CreateControls();
    runner_ = std::make_unique<OperationRunner>(this, view_);
    resize(FromDialogUnits(0, 0, 748, 490).size());
}

MainWindow::~MainWindow() { runner_.reset(); }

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

    QObject::connect(connect, &QPushButton::clicked, this, [this] {
        // The window shows what Connect did; its result is for the CLI.
        if (dialog_ != nullptr) runner_->Run([this] { dialog_->OnConnect(); });
    });
    QObject::connect(disconnect, &QPushButton::clicked, this, [this] { RunCommand(&CvkDlg::OnDisconnect); });
    // The closed port number list tells what its chosen number opens.
    QObject::connect(portNumberList, &QComboBox::currentIndexChanged, portNumberList, [portNumberList](int row) {
        portNumberList->setToolTip(portNumberList->itemData(row, Qt::ToolTipRole).toString());
    });
    // Only a choice of the user's is a selection change; the logic's own
    // SelectRow calls are not.
    QObject::connect(interfaceList, &QComboBox::activated, this,
                     [this] { RunCommand(&CvkDlg::OnInterfaceChanged); });

    // Linux has no system menu a program can extend: the About item lives in
    // the window's context menu (also over the browser) and on F1.
    aboutAction_ = new QAction(this);
    aboutAction_->setShortcut(QKeySequence::HelpContents);
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(aboutAction_, &QAction::triggered, this, [this] {
        if (dialog_ != nullptr) runner_->Run([this] { dialog_->OnSysCommand(kAboutCommand); });
    });
}

void MainWindow::RunCommand(void (CvkDlg::*command)()) {
    if (dialog_ != nullptr) runner_->Run([this, command] { (dialog_->*command)(); });
}

void MainWindow::Attach(CvkDlg* dialog, BrowserView* browser) {
    dialog_ = dialog;
    browser_ = browser;
}

void MainWindow::ReportCreated() { ReportSize(0, width(), height()); }

void MainWindow::RunModal() {
    if (ended_) return;
    show();
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

// --- lists and controls ---

QComboBox* MainWindow::List(Control list) const { return qobject_cast<QComboBox*>(Widget(list)); }

void MainWindow::ClearList(Control list) {
    if (QComboBox* box = List(list)) box->clear();
}

void MainWindow::InsertRow(Control list, int row, const std::string& text) {
    if (QComboBox* box = List(list)) {
        box->insertItem(row, Q(text));
        // Inserting into an empty list must not select the row.
        if (box->count() == 1) box->setCurrentIndex(-1);
    }
}

void MainWindow::SelectRow(Control list, int row) {
    QComboBox* box = List(list);
    if (box == nullptr) return;
    box->setCurrentIndex(row >= 0 && row < box->count() ? row : -1);
}

int MainWindow::SelectedRow(Control list) {
    QComboBox* box = List(list);
    return box == nullptr ? -1 : box->currentIndex();
}

void MainWindow::SetRowHint(Control list, int row, const std::string& hint, bool attached) {
    QComboBox* box = List(list);
    if (box == nullptr || row < 0 || row >= box->count()) return;
    box->setItemData(row, Q(hint), Qt::ToolTipRole);
    // The row's text stays; a row with something attached is marked by a bold font.
    QFont font = box->font();
    font.setBold(attached);
    box->setItemData(row, attached ? QVariant(font) : QVariant(), Qt::FontRole);
    // The closed list shows the hint of the chosen row.
    if (row == box->currentIndex()) box->setToolTip(Q(hint));
}

void MainWindow::SetControlText(Control control, const std::string& text) {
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

void MainWindow::EnableControl(Control control, bool enabled) { Widget(control)->setEnabled(enabled); }

void MainWindow::MoveControl(Control control, const Rect& rect) {
    QWidget* widget = Widget(control);
    if (control == Control::StatusBar) {
        // The status bar control spans the client width on its own.
        widget->setGeometry(rect.Left, rect.Top, width(), rect.Height);
        return;
    }
    widget->setGeometry(rect.Left, rect.Top, rect.Width, rect.Height);
}

Size MainWindow::ControlSize(Control control) {
    QSize size = Widget(control)->size();
    return {size.width(), size.height()};
}

void MainWindow::SetControlFont(Control control, int pixelHeight) {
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
    if (widget->size() != before && dialog_ != nullptr && lastSize_) {
        dialog_->LayoutControls(lastType_, lastSize_->width(), lastSize_->height());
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

void MainWindow::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

bool MainWindow::AddAboutMenuItem(const std::string& text) {
    aboutAction_->setText(Q(text));
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The browser's menu shows its own actions (the About item) after the
    // engine's edit actions (WebView::contextMenuEvent).
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    addAction(aboutAction_);
    view_->addAction(aboutAction_);
    return true;
}

void MainWindow::ShowAboutBox() {
    AboutBox box(this);
    box.exec();
}

Size MainWindow::PrimaryScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    QSize size = screen->size();
    return {size.width(), size.height()};
}

int MainWindow::LogicalPixelsPerInchY() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 96 : qRound(screen->logicalDotsPerInchY());
}

void MainWindow::PlaceWindow(const Rect& rect) {
    move(rect.Left, rect.Top);
    resize(rect.Width, rect.Height);
    // A hidden window gets its resize event only when shown; the logic needs
    // it now, as the platform sends it during the placement.
    ReportSize(isMaximized() ? kSizeMaximized : 0, width(), height());
}

void MainWindow::Invalidate(const Rect& rect) { update(rect.Left, rect.Top, rect.Width, rect.Height); }

void MainWindow::InvalidateAll() { update(); }

void MainWindow::DropTasks() { runner_->Drop(); }

void MainWindow::EndDialog() {
    DropTasks();
    ended_ = true;
    hide();
    if (loop_ != nullptr) loop_->quit();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ReportSize(isMaximized() ? kSizeMaximized : 0, width(), height());
}

void MainWindow::ReportSize(int type, int cx, int cy) {
    if (lastSize_ == QSize(cx, cy) && lastType_ == type) return;
    lastSize_ = QSize(cx, cy);
    lastType_ = type;
    if (dialog_ != nullptr) dialog_->OnSize(type, cx, cy);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window closes only through the Disconnect command, which ends it.
    if (ended_) {
        event->accept();
        return;
    }
    event->ignore();
    // During an operation the request waits for it, like any other command.
    RunCommand(&CvkDlg::OnClose);
}

// --- status bar ---

void MainWindow::CreateStatusBar(const CColorStatusBar& bar) {
    statusBar_->SetModel(&bar);
    DockStatusBar();
    statusBar_->show();
}

void MainWindow::RepaintStatusBar(const CColorStatusBar& bar) {
    statusBar_->SetModel(&bar);
    // A long cause may not fit the bar: hovering shows it whole.
    statusBar_->setToolTip(QString::fromStdString(bar.CauseText()));
    // Painted now, not later: a text shown before a long wait must be on screen during it.
    statusBar_->repaint();
}

// --- dialogs ---

bool MainWindow::AskOkCancel(const std::string& text, bool warningIcon) {
    QMessageBox box(warningIcon ? QMessageBox::Warning : QMessageBox::NoIcon, QString::fromUtf8(text::BoxCaption),
                    Q(text), QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<std::string> MainWindow::AskSavePath(const SaveFilter& filter) {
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

// --- browser and threads ---

BrowserArea MainWindow::BrowserAreaSize() { return {view_->width(), view_->height()}; }

void MainWindow::PostToWindowThread(std::function<void()> task) { runner_->Post(std::move(task)); }

bool MainWindow::IsWindowThread() { return QThread::currentThread() == thread(); }

}  // namespace halvoran
