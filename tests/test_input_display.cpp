// The preview's and the main window's wheel, keys and focus on a real X display,
// driven with real input from the X server (XTest, through xdotool). The display is
// the test's own: its command starts it (tests/input.cmake).
#include "app/MainWindow.h"
#include "app/RunInputGuard.h"
#include "preview/PageView.h"
#include "preview_fixture.h"
#include "widgets/Keys.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace vennamor;

namespace {

// Runs xdotool with `args` and lets every event it made reach the program: the round
// trip to the server returns after the events it generated are queued here.
bool Xdo(const QStringList& args)
{
    QProcess xdo;
    xdo.start(QStringLiteral("/usr/bin/xdotool"), args);
    if (!xdo.waitForFinished(30000) || xdo.exitStatus() != QProcess::NormalExit || xdo.exitCode() != 0) {
        qWarning() << "xdotool" << args << "failed:" << xdo.readAllStandardError();
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    }
    return true;
}

QStringList MoveTo(QWidget* widget, const QPoint& at)
{
    const QPoint global = widget->mapToGlobal(at);
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y())};
}

// Paints `widget`'s window now and waits until the X server has the picture.
void Flush(QWidget* widget)
{
    widget->window()->repaint();
    QGuiApplication::sync();
}

// A screenshot of `widget` as the X server shows it.
QImage Shot(QWidget* widget)
{
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->window()
        ->screen()
        ->grabWindow(widget->window()->winId(), origin.x(), origin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// 500 x 600 pixels: 7500 x 9000 twips, taller than the viewport at zoom 1.0 (factor
// 10 down, across it fits) and larger both ways at 1.5 (factor 10 both ways).
QImage TestPage()
{
    return DrawPage(500, 600);
}

struct ShownPreview : PreviewFixture {
    bool show(int zoomIns)
    {
        if (!showPage(TestPage()))
            return false;
        for (int i = 0; i < zoomIns; ++i)
            form->zoomInOneStep();
        // The pointer stays off the window unless a case puts it there.
        // (Without --sync, which waits for a move that does not come when the pointer
        // is there already.)
        return Xdo({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    }
};

}  // namespace

class TestInputDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void wheel_data();
    void wheel();
    void keys_data();
    void keys();
    void everyTabStopShowsItsFocus();
    void menuKeys_data();
    void menuKeys();
    void mainWindowKeys_data();
    void mainWindowKeys();
    void backFocusesTheMainWindowsFirstBox();
};

void TestInputDisplay::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs a real X display");
    // The numbers of the cases below: a notch is a twentieth of what the viewport
    // shows (9300 x 7395 twips inside), in units of 10 twips.
    QCOMPARE(PageView::NotchUnits(9300, 10), 47);
    QCOMPARE(PageView::NotchUnits(7395, 10), 37);
}

void TestInputDisplay::wheel_data()
{
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<QString>("over");  // the control the pointer is over
    QTest::addColumn<QStringList>("xdo");
    QTest::addColumn<QPointF>("page");  // the page's position after
    QTest::addColumn<float>("zoom");

    const QStringList down{"click", "5"};
    const QStringList up{"click", "4"};
    QTest::newRow("a notch down over the page") << 0 << "Picture1" << down << QPointF(0, -370) << 1.0f;
    QTest::newRow("the same notch at zoom 1.5") << 2 << "Picture1" << down << QPointF(0, -370) << 1.5f;
    QTest::newRow("three down and one up")
        << 0 << "Picture1" << QStringList{"click", "--repeat", "3", "5", "click", "4"} << QPointF(0, -740)
        << 1.0f;
    QTest::newRow("up at the top stays") << 0 << "Picture1" << up << QPointF(0, 0) << 1.0f;
    QTest::newRow("shift and wheel go across")
        << 2 << "Picture1" << QStringList{"keydown", "shift", "click", "5", "keyup", "shift"}
        << QPointF(-470, 0) << 1.5f;
    QTest::newRow("a sideways wheel goes across")
        << 2 << "Picture1" << QStringList{"click", "7"} << QPointF(-470, 0) << 1.5f;
    QTest::newRow("over the viewport beside the page") << 0 << "Picture2" << down << QPointF(0, -370) << 1.0f;
    QTest::newRow("over the vertical bar") << 0 << "VScroll1" << down << QPointF(0, -370) << 1.0f;
    QTest::newRow("over the horizontal bar, across") << 2 << "HScroll1" << down << QPointF(-470, 0) << 1.5f;
    QTest::newRow("the vertical bar's lower arrow")
        << 0 << "VScroll1 arrow" << QStringList{"click", "1"} << QPointF(0, -370) << 1.0f;
    QTest::newRow("the horizontal bar's right arrow")
        << 2 << "HScroll1 arrow" << QStringList{"click", "1"} << QPointF(-470, 0) << 1.5f;
    QTest::newRow("ctrl and up zooms in")
        << 0 << "Picture1" << QStringList{"keydown", "ctrl", "click", "4", "keyup", "ctrl"} << QPointF(0, 0)
        << 1.25f;
    QTest::newRow("ctrl and down zooms out")
        << 0 << "Picture1" << QStringList{"keydown", "ctrl", "click", "5", "keyup", "ctrl"} << QPointF(0, 0)
        << 0.75f;
}

void TestInputDisplay::wheel()
{
    QFETCH(int, zoomIns);
    QFETCH(QString, over);
    QFETCH(QStringList, xdo);
    QFETCH(QPointF, page);
    QFETCH(float, zoom);

    ShownPreview fx;
    QVERIFY(fx.show(zoomIns));
    PreviewWindow& form = *fx.form;
    QPoint at;
    QWidget* target = nullptr;
    if (over == QLatin1String("Picture2")) {
        // The viewport where the page does not reach: right of a page narrower than it.
        target = form.pageFrame();
        at = QPoint(target->width() - 20, 20);
    } else if (over.startsWith(QLatin1String("VScroll1"))) {
        target = form.verticalBar();
        at = over.endsWith(QLatin1String("arrow")) ? QPoint(target->width() / 2, target->height() - 4)
                                                   : QPoint(target->width() / 2, target->height() / 2);
    } else if (over.startsWith(QLatin1String("HScroll1"))) {
        target = form.horizontalBar();
        at = over.endsWith(QLatin1String("arrow")) ? QPoint(target->width() - 4, target->height() / 2)
                                                   : QPoint(target->width() / 2, target->height() / 2);
    } else {
        target = form.pagePicture();
        at = QPoint(40, 40);
    }
    QVERIFY(Xdo(MoveTo(target, at) + xdo));
    QTRY_COMPARE(form.pageView().zoom(), zoom);
    QTRY_COMPARE(fx.pagePosition(), page);
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestInputDisplay::keys_data()
{
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<QString>("focus");  // the control that has the focus first
    QTest::addColumn<bool>("running");   // a label sheet run under way
    QTest::addColumn<QStringList>("xdo");
    QTest::addColumn<QPointF>("page");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("back");
    QTest::addColumn<int>("saveDialogs");
    QTest::addColumn<int>("ends");

    auto key = [](const char* k) { return QStringList{"key", k}; };
    const QPointF top(0, 0);
    // Going back, saving, zooming and ending, each as its button or close box.
    QTest::newRow("Escape goes back") << 0 << "" << false << key("Escape") << top << 1.0f << true << 0 << 0;
    QTest::newRow("Alt+Left goes back")
        << 0 << "" << false << key("alt+Left") << top << 1.0f << true << 0 << 0;
    QTest::newRow("Backspace goes back")
        << 0 << "" << false << key("BackSpace") << top << 1.0f << true << 0 << 0;
    QTest::newRow("Ctrl+S saves") << 0 << "" << false << key("ctrl+s") << top << 1.0f << false << 1 << 0;
    QTest::newRow("Ctrl+plus zooms in")
        << 0 << "" << false << key("ctrl+plus") << top << 1.25f << false << 0 << 0;
    QTest::newRow("Ctrl+= zooms in") << 0 << "" << false << key("ctrl+equal") << top << 1.25f << false << 0
                                     << 0;
    QTest::newRow("Ctrl+minus zooms out")
        << 0 << "" << false << key("ctrl+minus") << top << 0.75f << false << 0 << 0;
    QTest::newRow("Ctrl+W closes, which ends")
        << 0 << "" << false << key("ctrl+w") << top << 1.0f << false << 0 << 1;
    QTest::newRow("Ctrl+Q ends") << 0 << "" << false << key("ctrl+q") << top << 1.0f << false << 0 << 1;
    // The page's own keys, when it has the focus.
    QTest::newRow("Down on the page")
        << 0 << "Picture1" << false << key("Down") << QPointF(0, -370) << 1.0f << false << 0 << 0;
    // The viewport is no stop of its own: a click beside the page gives the page the keys.
    QTest::newRow("Down after a click beside the page")
        << 0 << "click Picture2" << false << key("Down") << QPointF(0, -370) << 1.0f << false << 0 << 0;
    QTest::newRow("Right at 1.5") << 2 << "Picture1" << false << key("Right") << QPointF(-470, 0) << 1.5f
                                  << false << 0 << 0;
    // A page down is more than this page's overhang (598 units at 1.5): to the end.
    QTest::newRow("Page Down, then Up") << 2 << "Picture1" << false << QStringList{"key", "Next", "Up"}
                                        << QPointF(0, -5980 + 370) << 1.5f << false << 0 << 0;
    QTest::newRow("End") << 2 << "Picture1" << false << QStringList{"key", "End"} << QPointF(0, -5980) << 1.5f
                         << false << 0 << 0;
    QTest::newRow("End, Home, then Down")
        << 2 << "Picture1" << false << QStringList{"key", "End", "Home", "Down"} << QPointF(0, -370) << 1.5f
        << false << 0 << 0;
    // The focus starts on the bar across: the page keys still go up and down there,
    // and on either bar the arrows keep their own directions.
    QTest::newRow("Page Down on the bar across")
        << 2 << "HScroll1" << false << key("Next") << QPointF(0, -5980) << 1.5f << false << 0 << 0;
    QTest::newRow("End, Home, then Down on the bar across")
        << 2 << "HScroll1" << false << QStringList{"key", "End", "Home", "Down"} << QPointF(0, -370) << 1.5f
        << false << 0 << 0;
    QTest::newRow("Down on the bar across")
        << 2 << "HScroll1" << false << key("Down") << QPointF(0, -370) << 1.5f << false << 0 << 0;
    QTest::newRow("Right on the bar across")
        << 2 << "HScroll1" << false << key("Right") << QPointF(-470, 0) << 1.5f << false << 0 << 0;
    QTest::newRow("Right on the bar down")
        << 2 << "VScroll1" << false << key("Right") << QPointF(-470, 0) << 1.5f << false << 0 << 0;
    QTest::newRow("End, Home, then Down on the bar down")
        << 2 << "VScroll1" << false << QStringList{"key", "End", "Home", "Down"} << QPointF(0, -370) << 1.5f
        << false << 0 << 0;
    // Enter presses the focused button, as Space does.
    QTest::newRow("Enter on Zoom Out")
        << 0 << "PushButton2" << false << key("Return") << top << 0.75f << false << 0 << 0;
    QTest::newRow("keypad Enter on < Back")
        << 0 << "PushButton8" << false << key("KP_Enter") << top << 1.0f << true << 0 << 0;
    // While a run is under way no key acts, as no button does.
    QTest::newRow("Escape during a run")
        << 0 << "" << true << key("Escape") << top << 1.0f << false << 0 << 0;
    QTest::newRow("Ctrl+S during a run")
        << 0 << "" << true << key("ctrl+s") << top << 1.0f << false << 0 << 0;
    QTest::newRow("Enter during a run")
        << 0 << "PushButton2" << true << key("Return") << top << 1.0f << false << 0 << 0;
}

void TestInputDisplay::keys()
{
    QFETCH(int, zoomIns);
    QFETCH(QString, focus);
    QFETCH(bool, running);
    QFETCH(QStringList, xdo);
    QFETCH(QPointF, page);
    QFETCH(float, zoom);
    QFETCH(bool, back);
    QFETCH(int, saveDialogs);
    QFETCH(int, ends);

    ShownPreview fx;
    fx.dialogs.saveAnswers = {QString()};  // the save dialog cancelled
    QVERIFY(fx.show(zoomIns));
    PreviewWindow& form = *fx.form;
    if (focus == QLatin1String("click Picture2")) {
        QVERIFY(Xdo(MoveTo(form.pageFrame(), QPoint(form.pageFrame()->width() - 20, 20)) +
                    QStringList{"click", "1"}));
        QTRY_VERIFY(form.pagePicture()->hasFocus());
    } else if (!focus.isEmpty()) {
        auto* widget = form.findChild<QWidget*>(focus);
        QVERIFY(widget);
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }
    std::unique_ptr<RunInputGuard> run;
    if (running)
        run = std::make_unique<RunInputGuard>();
    QVERIFY(Xdo(xdo));
    if (run)
        run->finish();
    QTRY_COMPARE(form.isHidden(), back || ends > 0);
    QTRY_COMPARE(fx.mainWindow.isVisible(), back);
    QCOMPARE(fx.ends, ends);
    QCOMPARE(form.pageView().zoom(), zoom);
    QCOMPARE(fx.pagePosition(), page);
    int saves = 0;
    for (const FakeDialogs::Shown& shown : fx.dialogs.shown)
        saves += shown.kind == FakeDialogs::Kind::SaveFile ? 1 : 0;
    QCOMPARE(saves, saveDialogs);
}

void TestInputDisplay::everyTabStopShowsItsFocus()
{
    ShownPreview fx;
    QVERIFY(fx.show(2));  // both scroll bars on
    PreviewWindow& form = *fx.form;
    QWidget* const stops[] = {form.horizontalBar(), form.verticalBar(),   form.pagePicture(),
                              form.zoomInButton(),  form.zoomOutButton(), form.saveButton(),
                              form.backButton()};
    form.horizontalBar()->setFocus(Qt::TabFocusReason);
    QImage focused[std::size(stops)];
    for (size_t i = 0; i < std::size(stops); ++i) {
        if (i > 0)
            QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Tab")}));
        QTRY_VERIFY2(stops[i]->hasFocus(), qPrintable(stops[i]->objectName()));
        Flush(stops[i]);
        focused[i] = Shot(stops[i]);
    }
    QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Tab")}));
    QTRY_VERIFY(form.horizontalBar()->hasFocus());  // round again
    for (size_t i = 0; i < std::size(stops); ++i) {
        QWidget* next = stops[(i + 1) % std::size(stops)];
        next->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(next->hasFocus());
        Flush(next);
        QVERIFY2(Shot(stops[i]) != focused[i], qPrintable(stops[i]->objectName() + " shows no focus"));
    }
}

namespace {

// The items of the menu that `xdo` opens, which is closed then; empty when none opens.
// A menu runs a loop of its own: it is looked at from inside.
QStringList MenuOpenedBy(const QStringList& xdo, QPoint* at)
{
    QStringList items;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !items.isEmpty())
            return;
        for (QAction* action : menu->actions())
            items << action->text();
        *at = menu->geometry().topLeft();
        menu->close();
    });
    look.start();
    if (!Xdo(xdo))
        return {QStringLiteral("xdotool failed")};
    // A menu that opens at all is open by now; one more round for its items.
    QTest::qWait(100);
    return items;
}

}  // namespace

void TestInputDisplay::menuKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("pageMenu");  // false: as the Menu key, whatever that opens there

    QTest::newRow("on the page") << "Picture1" << true;
    QTest::newRow("on the page, after a click beside it") << "click Picture2" << true;
    QTest::newRow("on the bar across") << "HScroll1" << false;
    QTest::newRow("on a zoom button") << "PushButton1" << false;
}

// Shift+F10 opens what the Menu key opens, where it opens it; on the page, that is
// the page's menu, inside what the viewport shows.
void TestInputDisplay::menuKeys()
{
    QFETCH(QString, focus);
    QFETCH(bool, pageMenu);

    ShownPreview fx;
    QVERIFY(fx.show(2));  // both scroll bars on
    PreviewWindow& form = *fx.form;
    QWidget* focused = focus.startsWith(QLatin1String("click")) ? static_cast<QWidget*>(form.pagePicture())
                                                                : form.findChild<QWidget*>(focus);
    QVERIFY(focused);
    if (focus.startsWith(QLatin1String("click")))
        QVERIFY(Xdo(MoveTo(form.pageFrame(), QPoint(form.pageFrame()->width() - 20, 20)) +
                    QStringList{"click", "1"}));
    else
        focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());
    QVERIFY(Xdo({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}));

    QPoint byMenuKey, byShiftF10;
    const QStringList menuKey = MenuOpenedBy({"key", "Menu"}, &byMenuKey);
    const QStringList shiftF10 = MenuOpenedBy({"key", "shift+F10"}, &byShiftF10);
    QCOMPARE(shiftF10, menuKey);
    if (!menuKey.isEmpty())
        QCOMPARE(byShiftF10, byMenuKey);
    QCOMPARE(form.pageView().zoom(), 1.5f);
    if (!pageMenu)
        return;
    QCOMPARE(shiftF10, (QStringList{"Print...", "Save as PDF..."}));
    const QRect shown(form.pageFrame()->mapToGlobal(QPoint(0, 0)), form.pageFrame()->size());
    QVERIFY2(shown.contains(byShiftF10),
             qPrintable(QStringLiteral("the menu opens at %1,%2").arg(byShiftF10.x()).arg(byShiftF10.y())));
}

void TestInputDisplay::mainWindowKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("xdo");
    QTest::addColumn<int>("ends");
    QTest::addColumn<QString>("name");  // nameBox after

    QTest::newRow("Ctrl+W ends") << "Text1" << QStringList{"key", "ctrl+w"} << 1 << "";
    QTest::newRow("Ctrl+Q ends") << "Text3" << QStringList{"key", "ctrl+q"} << 1 << "";
    QTest::newRow("Enter on Load Sample") << "PushButton2" << QStringList{"key", "Return"} << 0 << "Karvento";
    QTest::newRow("Enter in a box is no button") << "Text1" << QStringList{"key", "Return"} << 0 << "";
}

void TestInputDisplay::mainWindowKeys()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, xdo);
    QFETCH(int, ends);
    QFETCH(QString, name);

    TestEnvironment env;
    int ended = 0;
    ProgramEndOverride end([&] { ++ended; });
    MainWindow form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* widget = form.findChild<QWidget*>(focus);
    QVERIFY(widget);
    widget->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(widget->hasFocus());
    QVERIFY(Xdo(xdo));
    QTRY_COMPARE(ended, ends);
    QCOMPARE(form.nameBox()->text(), name);
}

void TestInputDisplay::backFocusesTheMainWindowsFirstBox()
{
    ShownPreview fx;
    MainWindow mainWindow;
    fx.form->setMainWindow(&mainWindow);
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    mainWindow.nameBox()->setText(QStringLiteral("Karvento"));
    mainWindow.startButton()->setFocus(Qt::MouseFocusReason);  // as the click on Start leaves it
    Flush(&mainWindow);
    const QImage boxBefore = Shot(mainWindow.nameFrame());
    QVERIFY(fx.show(0));
    mainWindow.hide();
    QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY(mainWindow.isActiveWindow());
    QTRY_VERIFY(mainWindow.nameBox()->hasFocus());
    // Entered as by Tab: the text selected, and the box shows it has the focus.
    QCOMPARE(mainWindow.nameBox()->selectedText(), QStringLiteral("Karvento"));
    Flush(&mainWindow);
    QVERIFY(Shot(mainWindow.nameFrame()) != boxBefore);
}

QTEST_MAIN(TestInputDisplay)
#include "test_input_display.moc"
