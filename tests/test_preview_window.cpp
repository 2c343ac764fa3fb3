// The preview window: its layout, its load with the hand pointer, the pointer
// changes, the first activation, "< Back", closing, and what it looks like on screen.

#include "preview_fixture.h"

#include "common/AppError.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>

namespace vennamor {

namespace {

void MoveOver(QWidget* target, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Writes a file with `bytes` and says whether it is there.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

// Activates the main window and then the preview again, as the user switching over.
bool ActivateAgain(PreviewFixture& fx)
{
    fx.mainWindow.show();
    fx.mainWindow.activateWindow();
    if (!QTest::qWaitFor([&] { return fx.mainWindow.isActiveWindow(); }))
        return false;
    fx.form->activateWindow();
    return QTest::qWaitFor([&] { return fx.form->isActiveWindow(); });
}

}  // namespace

class TestPreviewWindow : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void window();
    void handPointer_data();
    void handPointer();
    void handOverInOrder();
    void handOverGoesOnAfterAFailingPart();
    void firstActivationSetsUpOnce();
    void activationWithoutPageReportsAndGoesOn();
    void backThenNewPage();
    void backWithoutMainWindowGoesOn();
    void closingEndsTheProgram();
    void screenshot_data();
    void screenshot();
};

void TestPreviewWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("pixels");

    QTest::newRow("Zoom_Ori") << "Zoom_Ori"
                              << "Form2"
                              << "" << QRect(688, 32, 49, 25);
    QTest::newRow("Frame1") << "Frame1"
                            << "Form2"
                            << "Zoom:" << QRect(8, 524, 640, 57);
    QTest::newRow("PushButton1") << "PushButton1"
                                 << "Frame1"
                                 << "Zoom In" << QRect(16, 20, 296, 27);
    QTest::newRow("PushButton2") << "PushButton2"
                                 << "Frame1"
                                 << "Zoom Out" << QRect(320, 20, 304, 27);
    QTest::newRow("Picture2") << "Picture2"
                              << "Form2"
                              << "" << QRect(8, 8, 622, 495);
    QTest::newRow("Picture1") << "Picture1"
                              << "Picture2"
                              << "" << QRect(0, -2, 156, 229);
    QTest::newRow("VScroll1") << "VScroll1"
                              << "Form2"
                              << "" << QRect(630, 8, 17, 495);
    QTest::newRow("HScroll1") << "HScroll1"
                              << "Form2"
                              << "" << QRect(8, 503, 622, 17);
    QTest::newRow("PushButton6") << "PushButton6"
                                 << "Form2"
                                 << "Save Results To Word File" << QRect(328, 590, 320, 27);
    QTest::newRow("PushButton8") << "PushButton8"
                                 << "Form2"
                                 << "< Back" << QRect(8, 590, 312, 27);
}

void TestPreviewWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, pixels);

    PreviewFixture fx;
    auto* control = fx.form->findChild<QWidget*>(name);
    QVERIFY(control);
    QWidget* container = control->parentWidget();
    // A box inside the viewport lives in its inner area, which clips it.
    if (parent == QLatin1String("Picture2")) {
        QCOMPARE(container, fx.form->pageFrame()->clientArea());
        container = container->parentWidget();
    }
    QCOMPARE(container->objectName(), parent);
    QCOMPARE(control->geometry(), pixels);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->font().family(), QStringLiteral("Arial"));
        QCOMPARE(button->font().pointSizeF(), 11.25);
        QVERIFY(button->font().bold());
        QCOMPARE(button->palette().color(QPalette::Button), QColor(Qt::white));
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        QCOMPARE(frame->title(), caption);
    }
    if (auto* box = qobject_cast<PictureBox*>(control)) {
        // The twips behind the pixels are the laid-out ones.
        QCOMPARE(QRectF(box->leftTwips(), box->topTwips(), box->widthTwips(), box->heightTwips()),
                 QRectF(pixels.x() * 15.0, pixels.y() * 15.0, pixels.width() * 15.0, pixels.height() * 15.0));
    }
}

void TestPreviewWindow::window()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;

    QCOMPARE(form.windowTitle(), QStringLiteral("Vennamor"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.minimumSize(), QSize(656, 626));
    QCOMPARE(form.maximumSize(), QSize(656, 626));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.font().pointSizeF(), 9.0);
    QVERIFY(form.font().bold());
    QVERIFY(form.firstActivate());  // set by the load

    QVERIFY(form.fullSizePage()->isHidden());
    QCOMPARE(form.fullSizePage()->borderPixels(), 2);
    QCOMPARE(form.pageFrame()->borderPixels(), 1);
    QCOMPARE(form.pagePicture()->borderPixels(), 0);
    QCOMPARE(form.pageFrame()->cursor().shape(), Qt::SizeAllCursor);
    QCOMPARE(form.pagePicture()->cursor().shape(), Qt::ArrowCursor);
    for (QScrollBar* bar : {form.horizontalBar(), form.verticalBar()}) {
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 32767);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!bar->hasTracking());
    }

    // Tab order: horizontalBar, verticalBar, the page, then the buttons. The page's viewport
    // and the hidden page at its own size are no stops: a screen reader would meet the
    // page twice, and a nameless object once.
    QList<QWidget*> order;
    QWidget* w = form.horizontalBar();
    for (int i = 0; i < 7; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w;
    }
    QCOMPARE(order, (QList<QWidget*>{form.horizontalBar(), form.verticalBar(), form.pagePicture(),
                                     form.zoomInButton(), form.zoomOutButton(), form.saveButton(),
                                     form.backButton()}));
}

void TestPreviewWindow::handPointer_data()
{
    QTest::addColumn<QString>("cursorFile");  // "none", "drawn" or "damaged"
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<Qt::CursorShape>("overButtons");

    QTest::newRow("no cursor file") << "none" << QStringList() << Qt::ArrowCursor;
    QTest::newRow("the program's cursor") << "drawn" << QStringList() << Qt::BitmapCursor;
    QTest::newRow("damaged cursor file")
        << "damaged" << QStringList{"Form2.Form_Load:110"} << Qt::ArrowCursor;
}

void TestPreviewWindow::handPointer()
{
    QFETCH(QString, cursorFile);
    QFETCH(QStringList, reports);
    QFETCH(Qt::CursorShape, overButtons);

    TestEnvironment outer;
    const QString folder = outer.root() + QStringLiteral("/program");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/HAND-M.CUR");
    if (cursorFile == QLatin1String("drawn"))
        QVERIFY(QFile::copy(SourceDir() + QStringLiteral("/resources/HAND-M.CUR"), path));
    else if (cursorFile == QLatin1String("damaged")) {
        // A cursor file's header (one image) with its directory entry cut short.
        static const char damaged[] = "\0\0\2\0\1\0 damaged";
        QVERIFY(WriteFile(path, QByteArray(damaged, sizeof damaged - 1)));
    }

    PreviewFixture fx(folder);
    PreviewWindow& form = *fx.form;
    QCOMPARE(fx.dialogs.reportedLines(), reports);
    QCOMPARE(form.handCursor().has_value(), overButtons == Qt::BitmapCursor);

    for (QPushButton* button :
         {form.zoomInButton(), form.zoomOutButton(), form.saveButton(), form.backButton()}) {
        MoveOver(form.zoomFrame(), QPoint(316, 30));  // between the zoom buttons
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        MoveOver(button, QPoint(5, 5));
        QCOMPARE(form.cursor().shape(), overButtons);
    }
    QVERIFY(!form.childAt(650, 515));
    MoveOver(&form, QPoint(650, 515));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

    // The hourglass is not replaced.
    form.setCursor(Qt::WaitCursor);
    MoveOver(form.saveButton(), QPoint(5, 5));
    MoveOver(&form, QPoint(650, 515));
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
}

// The page, the document and the window shown before the main window goes, so that
// one of the two is always on screen.
void TestPreviewWindow::handOverInOrder()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    const QString doc = fx.env.tempFolder() + QStringLiteral("/tavrik33333333.doc");
    const QImage page = DrawPage(300, 200);
    fx.mainWindow.show();
    bool hidden = false;
    fx.mainWindow.onHide = [&] {
        hidden = true;
        QVERIFY(form.isVisible());
        QCOMPARE(form.wordFile(), doc);
        QCOMPARE(form.pagePicture()->picture(), page);
    };

    QVERIFY(fx.showPage(page, doc));
    QVERIFY(hidden);
    QVERIFY(fx.mainWindow.isHidden());
    QCOMPARE(form.fullSizePage()->picture(), page);
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

// A part that fails is reported under its own line of the caller's routine, and the
// parts after it still run: without a page the window still takes the document,
// shows and hides the main window, and its set-up has nothing to draw.
void TestPreviewWindow::handOverGoesOnAfterAFailingPart()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    const QString doc = fx.env.tempFolder() + QStringLiteral("/tavrik44444444.doc");
    fx.mainWindow.show();

    QVERIFY(fx.showPage([]() -> QImage { throw AppError(QStringLiteral("no page")); }, doc));
    const QString pictureLine = QStringLiteral("%1:%2")
                                    .arg(QLatin1String(PreviewFixture::kHandOverPath))
                                    .arg(PreviewFixture::kHandOverLines.picture);
    QCOMPARE(fx.dialogs.reportedLines(), (QStringList{pictureLine, "Form2.RedrawImage:112"}));
    QVERIFY(fx.dialogs.texts().value(0).startsWith(QLatin1String("no page")));
    QCOMPARE(form.wordFile(), doc);
    QVERIFY(form.isVisible());
    QVERIFY(fx.mainWindow.isHidden());
    QVERIFY(!form.pagePicture()->hasPicture());
}

void TestPreviewWindow::firstActivationSetsUpOnce()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QVERIFY(fx.showPage(DrawPage(700, 900)));
    QCOMPARE(form.pageView().zoom(), 1.0f);
    QCOMPARE(QSize(form.pageView().origWidth(), form.pageView().origHeight()), QSize(10438, 13438));
    QCOMPARE(QSize(form.pageView().zoomWidth(), form.pageView().zoomHeight()), QSize(10438, 13438));
    QCOMPARE(form.horizontalBar()->maximum(), 111);
    QCOMPARE(form.verticalBar()->maximum(), 601);
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));

    QTest::mouseClick(form.zoomOutButton(), Qt::LeftButton);
    form.verticalBar()->setValue(30);
    QCOMPARE(form.pageView().zoom(), 0.75f);
    const QPointF where = fx.pagePosition();
    QCOMPARE(where, QPointF(0, -300));
    const QImage drawn = form.pagePicture()->drawing();

    QVERIFY(ActivateAgain(fx));
    form.setUpPage();
    QCOMPARE(form.pageView().zoom(), 0.75f);
    QCOMPARE(fx.pagePosition(), where);
    QCOMPARE(form.verticalBar()->value(), 30);
    QCOMPARE(form.pagePicture()->drawing(), drawn);
    QVERIFY(!form.firstActivate());
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestPreviewWindow::activationWithoutPageReportsAndGoesOn()
{
    // Shown without a hand-over, the holder has no picture to draw from: the redraw
    // reports its own line and the set-up still finishes.
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return !form.firstActivate(); }));
    QCOMPARE(fx.dialogs.reportedLines(), QStringList{"Form2.RedrawImage:112"});
    QCOMPARE(QSize(form.pageView().origWidth(), form.pageView().origHeight()), QSize(2278, 3373));
    QCOMPARE(form.pagePicture()->widthTwips(), 2278.0);
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));
}

void TestPreviewWindow::backThenNewPage()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    const QString first = fx.env.tempFolder() + QStringLiteral("/tavrik12345678.doc");
    QVERIFY(WriteFile(first, "first document"));
    QVERIFY(fx.showPage(DrawPage(700, 900), first));
    QTest::mouseClick(form.zoomOutButton(), Qt::LeftButton);
    form.verticalBar()->setValue(100);

    QTest::mouseClick(form.backButton(), Qt::LeftButton);
    QVERIFY(!QFile::exists(first));
    QCOMPARE(form.wordFile(), first);
    QVERIFY(fx.mainWindow.isVisible());
    QVERIFY(form.isHidden());
    QVERIFY(form.firstActivate());
    // Hidden, it keeps its state until the next page.
    QCOMPARE(form.pageView().zoom(), 0.75f);
    // An activation the window system still delivers after the window went away
    // (the click on "< Back" gave it the focus back) sets nothing up.
    QEvent late(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &late);
    QVERIFY(form.firstActivate());
    QCOMPARE(form.pageView().zoom(), 0.75f);

    const QString second = fx.env.tempFolder() + QStringLiteral("/tavrik87654321.doc");
    QVERIFY(WriteFile(second, "second document"));
    const QImage page = DrawPage(200, 150, Qt::blue);
    QVERIFY(fx.showPage(page, second));
    QVERIFY(fx.mainWindow.isHidden());
    QCOMPARE(form.wordFile(), second);
    QCOMPARE(form.pageView().zoom(), 1.0f);
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));
    QCOMPARE(form.fullSizePage()->picture(), page);
    QCOMPARE(QSize(form.pageView().origWidth(), form.pageView().origHeight()), QSize(2938, 2188));
    QCOMPARE(form.pagePicture()->widthTwips(), 2938.0);
    QVERIFY(!form.horizontalBar()->isEnabled());
    QVERIFY(!form.verticalBar()->isEnabled());
    QCOMPARE(int(form.pageView().hScrollFactor()), 0);
    QCOMPARE(int(form.pageView().vScrollFactor()), 0);
    QCOMPARE(form.verticalBar()->value(), 0);

    // Zooming scales the new page.
    QTest::mouseClick(form.zoomOutButton(), Qt::LeftButton);
    QCOMPARE(QSize(form.pageView().zoomWidth(), form.pageView().zoomHeight()), QSize(2203, 1641));
    QCOMPARE(form.pagePicture()->drawing().pixel(60, 20) | 0xff000000u, QColor(Qt::blue).rgb());
    QVERIFY(QFile::exists(second));
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestPreviewWindow::backWithoutMainWindowGoesOn()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    form.setMainWindow(nullptr);
    const QString doc = fx.env.tempFolder() + QStringLiteral("/tavrik11111111.doc");
    QVERIFY(WriteFile(doc, "document"));
    QVERIFY(fx.showPage(DrawPage(100, 100), doc));

    form.goBack();
    QCOMPARE(fx.dialogs.reportedLines(), QStringList{"Form2.PushButton8_Click:104"});
    QVERIFY(!QFile::exists(doc));
    QVERIFY(form.isHidden());
    QVERIFY(form.firstActivate());
}

void TestPreviewWindow::closingEndsTheProgram()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    const QString doc = fx.env.tempFolder() + QStringLiteral("/tavrik22222222.doc");
    const QString saved = fx.env.root() + QStringLiteral("/kept.doc");
    QVERIFY(WriteFile(doc, "document"));
    QVERIFY(WriteFile(saved, "document"));
    QVERIFY(fx.showPage(DrawPage(300, 200), doc));

    // Events waiting when the window closes are still handled before the end.
    bool handled = false;
    QMetaObject::invokeMethod(
        &fx.mainWindow, [&] { handled = true; }, Qt::QueuedConnection);
    QVERIFY(form.close());

    QVERIFY(handled);
    QVERIFY(!QFile::exists(doc));
    QVERIFY(QFile::exists(saved));
    QCOMPARE(fx.ends, 1);
    QCOMPARE(fx.mainWindow.closes, 0);
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestPreviewWindow::screenshot_data()
{
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QList<QPoint>>("onPage");  // window pixels showing the page
    QTest::addColumn<QList<QPoint>>("white");   // viewport pixels the page leaves white

    // The viewport's inner area is x 9..628, y 9..501 of the window.
    QTest::newRow("page larger than the viewport")
        << QSize(700, 900) << QList<QPoint>{{9, 9}, {300, 250}, {628, 9}, {628, 501}, {9, 501}}
        << QList<QPoint>{};
    // 2938 x 2188 twips: 196 x 146 px from (9, 9).
    QTest::newRow("page smaller than the viewport")
        << QSize(200, 150) << QList<QPoint>{{9, 9}, {100, 100}, {203, 153}}
        << QList<QPoint>{{206, 50}, {50, 156}, {400, 300}, {628, 501}};
}

void TestPreviewWindow::screenshot()
{
    QFETCH(QSize, bitmap);
    QFETCH(QList<QPoint>, onPage);
    QFETCH(QList<QPoint>, white);

    PreviewFixture fx;
    const QColor pageColour(40, 160, 90);
    QImage page(bitmap, QImage::Format_RGB32);
    page.fill(pageColour);
    QVERIFY(fx.showPage(page));
    // The focus off the page, whose focus mark would cover its edge.
    fx.form->zoomInButton()->setFocus();
    const QImage shot = fx.form->grab().toImage();
    QCOMPARE(shot.size(), QSize(656, 626));

    for (const QPoint& p : onPage)
        QVERIFY2(At(shot, p.x(), p.y()) == pageColour.rgb(),
                 qPrintable(QStringLiteral("page at %1,%2").arg(p.x()).arg(p.y())));
    for (const QPoint& p : white)
        QVERIFY2(At(shot, p.x(), p.y()) == QColor(Qt::white).rgb(),
                 qPrintable(QStringLiteral("white at %1,%2").arg(p.x()).arg(p.y())));

    // Never over the border, the scroll bars, the frame or the buttons.
    for (const QPoint& p : QList<QPoint>{
             {8, 250}, {629, 250}, {300, 8}, {300, 502}, {638, 250}, {300, 510}, {100, 540}, {100, 600}})
        QVERIFY2(At(shot, p.x(), p.y()) != pageColour.rgb(),
                 qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));

    // The window and its frame are on the button face; the viewport stays white.
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb() | 0xff000000u;
    QCOMPARE(At(shot, 650, 515), face);
    QCOMPARE(At(shot, 8 + 600, 524 + 1), face);  // zoomFrame above its drawn outline
    QCOMPARE(fx.form->pageFrame()->backColor(), QColor(Qt::white));
    QCOMPARE(fx.form->fullSizePage()->backColor(), QColor(Qt::white));
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestPreviewWindow)
#include "test_preview_window.moc"
