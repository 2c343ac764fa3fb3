// Both windows as a real X display shows them (a virtual one the test's CMake entry
// starts), each case run on its own display: a dark colour scheme, a small screen at
// 125 %, and the page on screens of 150 % and 200 %.

#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "preview_fixture.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include <cmath>
#include <map>

namespace vennamor {

namespace {

// What the screen shows at `globalRect` (logical pixels), in device pixels.
QImage ScreenAt(const QRect& globalRect)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

double Luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a caption in `shot`: its background is the colour most of the
// pixels have, its text the pixel furthest from that (the glyphs' full colour).
double CaptionContrast(const QImage& shot)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most)
            most = n, background = colour;
    double best = 1.0;
    for (const auto& [colour, n] : counts)
        best = std::max(best, Contrast(colour, background));
    return best;
}

// Where a caption stands on screen: a frame's title, a button's or a box's inside.
QRect CaptionRect(QWidget* w)
{
    QRect local = w->rect().adjusted(4, 4, -4, -4);
    if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        local = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    }
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

QPalette DarkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6a, 0x99));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Mean difference of grey levels between the middle of `a` and `b` at the same
// place, `b` shifted by up to two pixels each way, at its best shift: at a
// fractional ratio the widget and the grab may round the page's corner apart.
double MeanDifference(const QImage& a, const QImage& b)
{
    double best = 255;
    const int w = std::min(a.width(), b.width()) - 4, h = std::min(a.height(), b.height()) - 4;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            double sum = 0;
            for (int y = 2; y < h; ++y)
                for (int x = 2; x < w; ++x)
                    sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x + dx, y + dy)));
            best = std::min(best, sum / (double(w - 2) * (h - 2)));
        }
    return best;
}

// A real click through the X server at the middle of `w` (xdotool works in the
// screen's own pixels).
void ClickOnScreen(QWidget* w)
{
    const qreal ratio = w->devicePixelRatioF();
    const QPoint middle = w->mapToGlobal(w->rect().center());
    const QStringList args = {"mousemove",
                              "--sync",
                              QString::number(qRound(middle.x() * ratio)),
                              QString::number(qRound(middle.y() * ratio)),
                              "click",
                              "1"};
    QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/xdotool"), args), 0);
}

}  // namespace

class TestLook : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void darkPalette();
    void smallScreen();
    void sharpPage();
};

// Every caption of both windows reads on what is behind it: the white surfaces with
// dark text, the system's surfaces (the boxes, the preview's face) with the system's.
void TestLook::darkPalette()
{
    QApplication::setPalette(DarkPalette());
    auto restore = qScopeGuard([] { QApplication::setPalette(QPalette()); });
    PreviewFixture preview;  // its folders hold the main window's settings too
    MainWindow main;
    for (int i = 0; i < 5; ++i)
        main.findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i + 1))->setText(kTypedValues[i]);
    main.move(0, 0);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::qWait(200);

    const QList<QWidget*> mainCaptions = {
        main.startButton(), main.helpButton(), main.sampleButton(), main.nameFrame(), main.addressFrame(),
        main.cityFrame(),   main.stateFrame(), main.zipFrame(),     main.nameBox(),   main.addressBox(),
        main.cityBox(),     main.stateBox(),   main.zipBox()};
    for (QWidget* w : mainCaptions) {
        const double contrast = CaptionContrast(ScreenAt(CaptionRect(w)));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(w->objectName()).arg(contrast)));
    }
    // The boxes keep the system's own colours.
    QCOMPARE(QColor(ScreenAt(CaptionRect(main.nameBox())).pixel(0, 0)), DarkPalette().color(QPalette::Base));

    QVERIFY(preview.showPage(DrawPage(680, 880, Qt::white)));
    QVERIFY(QTest::qWaitForWindowExposed(preview.form.get()));
    QTest::qWait(200);
    PreviewWindow& f = *preview.form;
    // The preview's face is the system's button face.
    QCOMPARE(QColor(ScreenAt(QRect(f.mapToGlobal(QPoint(2, 2)), QSize(1, 1))).pixel(0, 0)),
             DarkPalette().color(QPalette::Button));
    for (QWidget* w : QList<QWidget*>{f.zoomFrame(), f.zoomInButton(), f.zoomOutButton(), f.saveButton(),
                                      f.backButton()}) {
        const double contrast = CaptionContrast(ScreenAt(CaptionRect(w)));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(w->objectName()).arg(contrast)));
    }
}

// On 1366 x 768 at 125 % the preview lies inside the screen, its buttons too, each
// of them pressed by a real click; the page area gave up the room, and the scroll
// bars reach the whole page.
void TestLook::smallScreen()
{
    PreviewFixture preview;
    PreviewWindow& f = *preview.form;
    QVERIFY(preview.showPage(DrawPage(680, 880)));
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QRect area = f.screen()->availableGeometry();
    QVERIFY2(area.height() < 626, "the test wants a screen lower than the preview");
    QVERIFY2(area.contains(f.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(f.frameGeometry().x())
                                                              .arg(f.frameGeometry().y())
                                                              .arg(f.frameGeometry().width())
                                                              .arg(f.frameGeometry().height())));
    QCOMPARE(f.width(), 656);
    QCOMPARE(f.pageFrame()->height(), 495 - (626 - f.height()));
    QCOMPARE(f.verticalBar()->geometry().bottom(), f.pageFrame()->geometry().bottom());
    QCOMPARE(f.horizontalBar()->y(), f.pageFrame()->geometry().bottom() + 1);
    QVERIFY(f.verticalBar()->isEnabled());
    // The last scroll value shows the page's bottom edge at the viewport's.
    f.verticalBar()->setValue(f.verticalBar()->maximum());
    QTest::qWait(100);
    const double bottom = f.pagePicture()->topTwips() + f.pagePicture()->heightTwips();
    QVERIFY2(std::abs(bottom - f.pageFrame()->heightTwips()) <= 10,
             qPrintable(QString::number(bottom) + " " + QString::number(f.pageFrame()->heightTwips())));

    for (QPushButton* button : {f.zoomOutButton(), f.zoomInButton(), f.saveButton(), f.backButton()}) {
        QVERIFY(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        QSignalSpy pressed(button, &QPushButton::clicked);
        ClickOnScreen(button);
        QVERIFY2(pressed.wait(5000) || pressed.count() == 1, qPrintable(button->text()));
    }
    QCOMPARE(preview.dialogs.shown.size(), 1);
    QCOMPARE(preview.dialogs.shown[0].kind, FakeDialogs::Kind::SaveFile);
    QVERIFY(!f.isVisible());  // "< Back"
}

// The page on a screen of a higher pixel ratio is the office's page rendered for
// it, shown at the same logical size: the screenshot matches the office's render
// at 80 dpi times the ratio, and not the 80 dpi page stretched.
void TestLook::sharpPage()
{
    setUp();
    auto end = qScopeGuard([this] { tearDown(); });
    WordFactoryOverride offices([] { return std::make_unique<WordApplication>(CreateWordBackend()); });
    fill();
    form->startSheet();
    PreviewWindow* preview = ShownPreview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QTest::qWait(300);
    const qreal ratio = preview->devicePixelRatioF();
    QVERIFY2(ratio > 1.0, "the test wants a screen of a higher pixel ratio");
    QCOMPARE(preview->pageView().zoom(), 1.0f);
    QCOMPARE(preview->pagePicture()->widthTwips(), double(preview->pageView().origWidth()));

    const std::unique_ptr<WordApplication> word = CurrentWordFactory()();
    const std::shared_ptr<WordDocument> doc = word->Documents.Open(preview->wordFile(), true);
    QVERIFY(doc);
    const QImage sharp = doc->Range().ScreenPicture(ratio).convertToFormat(QImage::Format_RGB32);
    doc->Range().CopyAsPicture();
    const QImage low = doc->CopiedPicture();
    doc->Close(0);
    word->quit();
    const QImage stretched = low.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);

    // The top-left labels, inside the viewport's border.
    QWidget* page = preview->pagePicture();
    const QImage shot = ScreenAt(QRect(page->mapToGlobal(QPoint(0, 0)), QSize(600, 480)));
    QCOMPARE(shot.size(), QSize(qRound(600 * ratio), qRound(480 * ratio)));
    const double toSharp = MeanDifference(shot, sharp), toStretched = MeanDifference(shot, stretched);
    qInfo("ratio %g: to the sharp render %g, to the stretched one %g", ratio, toSharp, toStretched);
    QVERIFY2(
        toSharp < 1.0 && toSharp * 4 < toStretched,
        qPrintable(
            QStringLiteral("to the sharp render %1, to the stretched one %2").arg(toSharp).arg(toStretched)));
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestLook)
#include "test_look.moc"
