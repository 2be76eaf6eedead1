// The window as a desktop program shows it: the icon, Qt's own texts and the
// bottom band's layout in both languages, and the browser's context menu.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "desktop_fixture.h"
#include "gui/group_frame.h"
#include "gui/web_view.h"
#include "texts/texts.h"

namespace halvoran::test {
namespace {

using DesktopLook = DesktopTest;

TEST_F(DesktopLook, WindowIconComesFromTheLinkedResource) {
    StartWindow();
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/halvoran-64.png"))) << "icon resource not linked";
    const QIcon icon = session_->Window().windowIcon();
    for (int size : {16, 32, 64}) EXPECT_FALSE(icon.pixmap(size).isNull()) << size;
}

struct LanguageCase {
    const char* Lang;
    const char* Ok;  // Qt's standard OK button
    const char* ConnectText;
};

class DesktopLanguage : public DesktopTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(DesktopLanguage, StandardButtonsAndBottomBandWithoutOverlap) {
    folder_.Write("sysinfo.inf", std::string("LANG=") + GetParam().Lang + "\r\n");
    StartWindow();
    MainWindow& window = session_->Window();
    auto* connect = qobject_cast<QPushButton*>(window.Widget(Control::ConnectButton));
    auto* disconnect = qobject_cast<QPushButton*>(window.Widget(Control::DisconnectButton));
    auto* group = qobject_cast<GroupFrame*>(window.Widget(Control::SerialGroup));
    ASSERT_TRUE(connect && disconnect && group);
    EXPECT_EQ(connect->text().toStdString(), GetParam().ConnectText);

    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().toStdString(), GetParam().Ok);

    // The group starts at 2 and is as wide as the Disconnect button's right edge lies from 0.
    const QRect disconnectRect = disconnect->geometry();
    EXPECT_EQ(group->geometry().left(), 2);
    EXPECT_EQ(group->geometry().width(), disconnectRect.x() + disconnectRect.width());
    // Its frame reaches that right edge, and its top line lies below the row of buttons.
    const QRect frame = group->FrameRect().translated(group->pos());
    EXPECT_EQ(frame.right(), group->geometry().right());
    for (QPushButton* button : {connect, disconnect}) {
        EXPECT_LT(button->geometry().bottom(), frame.top()) << button->objectName().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << "text cut: " << button->objectName().toStdString();
    }
    Screenshot(std::string("language-") + GetParam().Lang);
}

INSTANTIATE_TEST_SUITE_P(Languages, DesktopLanguage,
                         ::testing::Values(LanguageCase{"000", "OK", "Connect"},
                                           LanguageCase{"001", "确定", "连 接"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string("Lang") + info.param.Lang;
                         });

// Right-clicks the browser at pos and returns the texts of the menu that
// opens ("-" for a separator), closing it.
QStringList MenuAt(WebView* view, QPoint pos, const std::function<bool(const std::function<bool()>&)>& waitFor) {
    QStringList texts;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !texts.isEmpty()) return;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : " (off)"));
        }
        menu->close();
    });
    poll.start();
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, pos);
    waitFor([&] { return !texts.isEmpty(); });
    return texts;
}

TEST_F(DesktopLook, BrowserMenuKeepsTheEngineEditActionsBesideAbout) {
    StartWindow();
    WebView* view = session_->Window().View();
    const QString about = QString::fromUtf8(text::AboutItem.English);
    auto waitFor = [this](const std::function<bool()>& done) { return WaitFor(done, 10000); };
    ASSERT_EQ(Js("document.body.insertAdjacentHTML('afterbegin', '<input id=\"field\" value=\"hello\" "
                 "style=\"position:fixed;z-index:999;left:10px;top:10px;width:200px;height:30px\">'); 'ok'"),
              "ok");
    QTest::qWait(200);

    // A form field: cut, copy, paste and select all, then About.
    QStringList field = MenuAt(view, QPoint(60, 25), waitFor);
    QStringList expected{view->pageAction(QWebEnginePage::Cut)->text(), view->pageAction(QWebEnginePage::Copy)->text(),
                         view->pageAction(QWebEnginePage::Paste)->text(),
                         view->pageAction(QWebEnginePage::SelectAll)->text(), QStringLiteral("-"), about};
    ASSERT_EQ(field.size(), expected.size()) << field.join(", ").toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) EXPECT_TRUE(field[i].startsWith(expected[i])) << field[i].toStdString();

    // Elsewhere on the page: About only.
    QStringList page = MenuAt(view, QPoint(view->width() / 2, view->height() - 30), waitFor);
    EXPECT_EQ(page, QStringList{about});
}

}  // namespace
}  // namespace halvoran::test
