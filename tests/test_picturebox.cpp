// The picture box: twip geometry placed at pixels, borders and the inner area,
// auto-size, persistent drawing, stretched drawing, clipping of child boxes, and
// mouse events in the box's own twips.

#include "common/AppError.h"
#include "widgets/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace vennamor {

using Border = PictureBox::BorderStyle;

}  // namespace vennamor
// The macro must stand at global scope, so the namespace is closed before it and opened again
// after. It lets a border style be a column in the test tables.
Q_DECLARE_METATYPE(vennamor::PictureBox::BorderStyle)
namespace vennamor {

namespace {

// Four quadrants: red, green / blue, yellow.
QImage Quadrants(int size)
{
    // The second half is size - half, so an odd size is still covered: 41 gives 20 and 21.
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int half = size / 2;
    painter.fillRect(0, 0, half, half, Qt::red);
    painter.fillRect(half, 0, size - half, half, Qt::green);
    painter.fillRect(0, half, half, size - half, Qt::blue);
    painter.fillRect(half, half, size - half, size - half, Qt::yellow);
    return image;
}

// The alpha is forced to opaque so that a pixel compares equal to QColor::rgb(). That hides
// transparency, so a test for undrawn pixels has to read the alpha from the image itself.
QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
{
    // sendEvent() delivers straight to the target before it returns. The window need not be shown,
    // and a position outside the widget, as during a drag, arrives unchanged.
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

class TestPictureBox : public QObject {
    Q_OBJECT

private slots:
    void geometryInTwips_data();
    void geometryInTwips();
    void rejectsNegativeSizes();
    void autoSize_data();
    void autoSize();
    void persistentDrawing();
    void drawingWithoutPersistenceLastsOneRepaint();
    void newPictureReplacesDrawing();
    void stretchedDrawing();
    void childIsClippedByInnerArea();
    void mouseEventsInOwnTwips();
};

// A pixel is 15 twips. Position and size are rounded separately, halves upward: in the last row
// -7.5 / 15 = -0.5 gives 0, 1.5 gives 2 and 2.5 gives 3.
void TestPictureBox::geometryInTwips_data()
{
    QTest::addColumn<Border>("border");
    QTest::addColumn<QRectF>("twips");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QSizeF>("innerTwips");
    QTest::addColumn<QRect>("client");

    QTest::newRow("no border, above the top")
        << Border::None << QRectF(0, -30, 2340, 3435) << QRect(0, -2, 156, 229) << QSizeF(2340, 3435)
        << QRect(0, 0, 156, 229);
    // The border takes one pixel on each side, 30 twips in all: 9330 - 30 = 9300 inside, and 622 -
    // 2 = 620 pixels for the client area.
    QTest::newRow("single border") << Border::Single << QRectF(120, 120, 9330, 7425) << QRect(8, 8, 622, 495)
                                   << QSizeF(9300, 7395) << QRect(1, 1, 620, 493);
    // This border is two pixels wide on each side, 60 twips in all: 735 - 60 = 675, and the client
    // area starts at (2, 2).
    QTest::newRow("sunken border") << Border::Sunken3D << QRectF(10320, 480, 735, 375)
                                   << QRect(688, 32, 49, 25) << QSizeF(675, 315) << QRect(2, 2, 45, 21);
    // -500.5 / 15 = -33.4 gives -33, and 10438 / 15 = 695.9 gives 696. The inner size stays at the
    // unrounded 10438 twips.
    QTest::newRow("twips between pixels")
        << Border::None << QRectF(-500.5, 7.4, 10438, 13438) << QRect(-33, 0, 696, 896)
        << QSizeF(10438, 13438) << QRect(0, 0, 696, 896);
    // Halfway between two pixels the box goes right and down, left of the corner too.
    QTest::newRow("halves") << Border::None << QRectF(-7.5, 22.5, 22.5, 37.5) << QRect(0, 2, 2, 3)
                            << QSizeF(22.5, 37.5) << QRect(0, 0, 2, 3);
}

void TestPictureBox::geometryInTwips()
{
    QFETCH(Border, border);
    QFETCH(QRectF, twips);
    QFETCH(QRect, pixels);
    QFETCH(QSizeF, innerTwips);
    QFETCH(QRect, client);

    QWidget window;
    // The window owns the box and deletes it at the end of the row.
    auto* box = new PictureBox(&window);
    box->setBorderStyle(border);
    box->setGeometryTwips(twips.x(), twips.y(), twips.width(), twips.height());

    // The twips are kept exactly as set; only the widget sits at whole pixels.
    QCOMPARE(box->leftTwips(), twips.x());
    QCOMPARE(box->topTwips(), twips.y());
    QCOMPARE(box->widthTwips(), twips.width());
    QCOMPARE(box->heightTwips(), twips.height());
    QCOMPARE(box->geometry(), pixels);
    QCOMPARE(box->innerWidthTwips(), innerTwips.width());
    QCOMPARE(box->innerHeightTwips(), innerTwips.height());
    QCOMPARE(box->clientArea()->geometry(), client);
    // The drawing has the pixel size of the client area, so the border is not part of it.
    QCOMPARE(box->drawing().size(), client.size());

    // Moving keeps the size; one coordinate at a time keeps the other.
    box->moveTwips(-1110, 45);
    QCOMPARE(box->leftTwips(), -1110.0);
    QCOMPARE(box->topTwips(), 45.0);
    // -1110 / 15 = -74 and 45 / 15 = 3, with width and height as before.
    QCOMPARE(box->geometry(), QRect(-74, 3, pixels.width(), pixels.height()));
    box->setTopTwips(-6010);
    QCOMPARE(box->leftTwips(), -1110.0);
    // -6010 / 15 = -400.7 gives -401, and the left edge stays at -74.
    QCOMPARE(box->geometry().topLeft(), QPoint(-74, -401));
}

void TestPictureBox::rejectsNegativeSizes()
{
    QWidget window;
    // The box is declared after its parent so that it is destroyed first and leaves the window's
    // list of children. The other way round, the window would delete an object that lives on the
    // stack.
    PictureBox box(&window);
    box.setGeometryTwips(15, 30, 300, 150);
    QVERIFY_THROWS_EXCEPTION(AppError, box.setWidthTwips(-15));
    // -1 twip would round to 0 pixels, so the sign has to be checked on the twips. The setters
    // must throw before they store anything, as the old sizes are expected below.
    QVERIFY_THROWS_EXCEPTION(AppError, box.setHeightTwips(-1));
    QCOMPARE(box.widthTwips(), 300.0);
    QCOMPARE(box.heightTwips(), 150.0);
}

void TestPictureBox::autoSize_data()
{
    QTest::addColumn<Border>("border");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("twips");

    QTest::newRow("page, no border") << Border::None << true << QSize(700, 900) << QSizeF(10500, 13500);
    // The box grows by the border around the picture: (10 + 2) * 15 = 180 and (20 + 2) * 15 = 330.
    // With the sunken border it is 14 * 15 = 210 and 24 * 15 = 360.
    QTest::newRow("single border adds 2 px") << Border::Single << true << QSize(10, 20) << QSizeF(180, 330);
    QTest::newRow("sunken border adds 4 px") << Border::Sunken3D << true << QSize(10, 20) << QSizeF(210, 360);
    QTest::newRow("auto-size off keeps size") << Border::None << false << QSize(700, 900) << QSizeF(735, 375);
}

void TestPictureBox::autoSize()
{
    QFETCH(Border, border);
    QFETCH(bool, autoSize);
    QFETCH(QSize, picture);
    QFETCH(QSizeF, twips);

    QWidget window;
    PictureBox box(&window);
    box.setBorderStyle(border);
    box.setGeometryTwips(150, 300, 735, 375);
    // Auto-size is switched on before the picture arrives, so it is setPicture() that resizes the
    // box. The top-left corner must not move with it.
    box.setAutoSize(autoSize);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    box.setPicture(image);

    QCOMPARE(QSizeF(box.widthTwips(), box.heightTwips()), twips);
    QCOMPARE(box.leftTwips(), 150.0);
    QCOMPARE(box.topTwips(), 300.0);
    // With auto-size off the box stays at 49 x 25 pixels, so the client area does not match the
    // 700 x 900 picture.
    if (autoSize) {
        // The picture fills the inner area exactly.
        QCOMPARE(box.clientArea()->size(), picture);
        QCOMPARE(box.innerWidthTwips(), picture.width() * 15.0);
    }
}

void TestPictureBox::persistentDrawing()
{
    QWidget window;
    PictureBox box(&window);
    box.setGeometryTwips(0, 0, 600, 600);
    box.setBackColor(Qt::white);
    box.setAutoRedraw(true);
    box.paintPicture(Quadrants(40), 0, 0, 600, 600, 0, 0, 600, 600);

    // Each grab paints the box anew, so the second one shows whether the drawing outlives a paint.
    // 600 twips are 40 pixels, which puts (5, 5) in the red quadrant and (35, 35) in the yellow.
    QImage first = box.grab().toImage();
    box.repaint();
    QImage second = box.grab().toImage();
    QCOMPARE(At(first, 5, 5), QColor(Qt::red).rgb());
    QCOMPARE(At(second, 5, 5), QColor(Qt::red).rgb());
    QCOMPARE(At(second, 35, 35), QColor(Qt::yellow).rgb());

    // Growing keeps what was drawn; the new part shows the back colour.
    box.setWidthTwips(900);
    QImage grown = box.grab().toImage();
    QCOMPARE(grown.width(), 60);
    // The box is now 900 / 15 = 60 pixels wide. Had the drawing been stretched to fit, green would
    // run from 30 to 59 and (50, 5) would not be white.
    QCOMPARE(At(grown, 35, 5), QColor(Qt::green).rgb());
    QCOMPARE(At(grown, 50, 5), QColor(Qt::white).rgb());

    // Removing the picture leaves the drawing.
    box.clearPicture();
    QCOMPARE(At(box.grab().toImage(), 5, 35), QColor(Qt::blue).rgb());
}

void TestPictureBox::drawingWithoutPersistenceLastsOneRepaint()
{
    QWidget window;
    PictureBox box(&window);
    box.setGeometryTwips(0, 0, 600, 600);
    box.setBackColor(Qt::white);
    box.paintPicture(Quadrants(40), 0, 0, 600, 600, 0, 0, 600, 600);
    // Grabbing uses the drawing up: this paint still shows it and the next shows only the back
    // colour. Another grab in between would break the test.
    QCOMPARE(At(box.grab().toImage(), 5, 5), QColor(Qt::red).rgb());
    QCOMPARE(At(box.grab().toImage(), 5, 5), QColor(Qt::white).rgb());
}

void TestPictureBox::newPictureReplacesDrawing()
{
    QWidget window;
    PictureBox box(&window);
    // Auto-size makes the box 40 pixels square with the first picture, so the 600-twip drawing
    // covers it completely.
    box.setAutoSize(true);
    box.setAutoRedraw(true);
    QImage gray(40, 40, QImage::Format_RGB32);
    gray.fill(Qt::gray);
    box.setPicture(gray);
    box.paintPicture(Quadrants(40), 0, 0, 600, 600, 0, 0, 600, 600);
    QCOMPARE(At(box.grab().toImage(), 5, 5), QColor(Qt::red).rgb());

    QImage cyan(20, 10, QImage::Format_RGB32);
    cyan.fill(Qt::cyan);
    box.setPicture(cyan);
    const QImage shown = box.grab().toImage();
    QCOMPARE(shown.size(), QSize(20, 10));
    // The drawing was red at this spot, so cyan shows that a new picture discards it even with
    // auto-redraw on.
    QCOMPARE(At(shown, 5, 5), QColor(Qt::cyan).rgb());
}

void TestPictureBox::stretchedDrawing()
{
    QWidget window;
    PictureBox box(&window);
    box.setGeometryTwips(0, 0, 600, 600);
    box.setAutoRedraw(true);

    // The whole 40 px source into the top-left 20 px: the quadrants at half size.
    box.paintPicture(Quadrants(40), 0, 0, 300, 300, 0, 0, 600, 600);
    QImage drawn = box.drawing();
    // The first four numbers of paintPicture() are the destination and the last four the source,
    // both in twips. The quadrants are now 10 pixels wide, and the samples at 4 and 15 keep clear
    // of the seam, where smoothing mixes the colours.
    QCOMPARE(At(drawn, 4, 4), QColor(Qt::red).rgb());
    QCOMPARE(At(drawn, 15, 4), QColor(Qt::green).rgb());
    QCOMPARE(At(drawn, 4, 15), QColor(Qt::blue).rgb());
    QCOMPARE(At(drawn, 15, 15), QColor(Qt::yellow).rgb());
    // The destination ends at pixel 20. The alpha is read directly here because At() would make it
    // opaque.
    QCOMPARE(qAlpha(drawn.pixel(30, 30)), 0);  // outside the destination nothing is drawn

    // A source rectangle picks its part only: the green quadrant over the whole box.
    box.paintPicture(Quadrants(40), 0, 0, 600, 600, 300, 0, 300, 300);
    // `drawn` is a copy from before the second call, so the drawing is fetched again.
    drawn = box.drawing();
    // The source is pixels 20 to 39 across and 0 to 19 down. Samples near opposite corners show
    // that the green part fills the whole box.
    QCOMPARE(At(drawn, 1, 1), QColor(Qt::green).rgb());
    QCOMPARE(At(drawn, 38, 38), QColor(Qt::green).rgb());

    // Smooth resampling: a one-pixel checkerboard shrunk to half becomes grey, where
    // picking the nearest pixel would keep pure black or white.
    QImage checker(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xffffffffu : 0xff000000u);
    box.paintPicture(checker, 0, 0, 300, 300, 0, 0, 600, 600);
    const int gray = qGray(box.drawing().pixel(10, 10));
    // Averaging two black and two white pixels gives about 127. The exact grey depends on the
    // resampling, so a wide band is accepted that still excludes black and white.
    QVERIFY2(gray > 60 && gray < 195, qPrintable(QString::number(gray)));
}

void TestPictureBox::childIsClippedByInnerArea()
{
    QWidget window;
    window.resize(200, 200);
    auto* viewport = new PictureBox(&window);
    viewport->setBorderStyle(Border::Single);
    viewport->setBackColor(Qt::white);
    viewport->setGeometryTwips(150, 150, 1500, 1500);  // 100 px, inner 98 px
    // The page is a child of the client area, not of the viewport itself. Qt clips a child to its
    // parent, and this keeps the page off the border as well.
    auto* page = new PictureBox(viewport->clientArea());
    page->setAutoSize(true);
    QImage red(300, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    page->setPicture(red);
    page->moveTwips(-750, -750);
    window.show();

    // The viewport covers window pixels 10 to 109, with its border at 10 and 109 and the inner
    // area at 11 to 108. The page, moved by -50 pixels, would span -39 to 260 unclipped, so the
    // points outside would be red without clipping.
    const QImage shot = window.grab().toImage();
    const QRgb redRgb = QColor(Qt::red).rgb();
    QCOMPARE(At(shot, 50, 50), redRgb);    // inside the viewport
    QCOMPARE(At(shot, 108, 108), redRgb);  // last inner pixel
    QVERIFY(At(shot, 10, 50) != redRgb);   // the viewport's border line
    QVERIFY(At(shot, 109, 50) != redRgb);
    QVERIFY(At(shot, 150, 150) != redRgb);  // beyond the viewport
    QVERIFY(At(shot, 5, 5) != redRgb);

    // Where the page does not reach, the viewport's white shows.
    page->moveTwips(600, 600);
    const QImage moved = window.grab().toImage();
    // The page now starts at 11 + 40 = 51 in the window, so (20, 20) lies before it and (60, 60)
    // on it.
    QCOMPARE(At(moved, 20, 20), QColor(Qt::white).rgb());
    QCOMPARE(At(moved, 60, 60), redRgb);
}

void TestPictureBox::mouseEventsInOwnTwips()
{
    QWidget window;
    PictureBox box(&window);
    box.setBorderStyle(Border::Sunken3D);
    box.setGeometryTwips(0, 0, 3000, 3000);
    // Without tracking, Qt sends moves only while a button is held. The events below are sent
    // directly and would arrive anyway, so the setting is checked on its own.
    QVERIFY(box.hasMouseTracking());
    // The spies must be in place before the first event, as they record only what is emitted after
    // they connect.
    QSignalSpy downs(&box, &PictureBox::mouseDown);
    QSignalSpy moves(&box, &PictureBox::mouseMove);
    QSignalSpy ups(&box, &PictureBox::mouseUp);

    QWidget* inner = box.clientArea();
    SendMouse(inner, QEvent::MouseMove, QPoint(3, 4), Qt::NoButton, Qt::NoButton);
    SendMouse(inner, QEvent::MouseButtonPress, QPoint(10, 20), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier | Qt::ControlModifier);
    SendMouse(inner, QEvent::MouseMove, QPoint(-5, 7), Qt::NoButton, Qt::LeftButton | Qt::RightButton,
              Qt::AltModifier);
    // The right button is released while the left is still held. The signal must name the button
    // that changed, 2, not the one still down.
    SendMouse(inner, QEvent::MouseButtonRelease, QPoint(12, 21), Qt::RightButton, Qt::LeftButton);
    // On the border the position is still counted from the inner area.
    SendMouse(&box, QEvent::MouseButtonPress, QPoint(0, 1), Qt::MiddleButton, Qt::MiddleButton);

    QCOMPARE(moves.size(), 2);
    // The values are button, modifiers, x and y, with 15 twips to a pixel: (3, 4) gives 45 and 60.
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(moves[0], (QVariantList{0, 0, 45.0f, 60.0f}));
    // A move reports the sum of the held buttons, left 1 and right 2, and Alt as 4. Left of the
    // area the position is negative: -5 * 15 = -75.
    QCOMPARE(moves[1], (QVariantList{3, 4, -75.0f, 105.0f}));
    QCOMPARE(downs.size(), 2);
    // Shift 1 and Ctrl 2 add up to 3.
    QCOMPARE(downs[0], (QVariantList{1, 3, 150.0f, 300.0f}));
    // The inner area starts at (2, 2), so (0, 1) on the box is (-2, -1) from it, which is -30 and
    // -15 twips. The middle button is 4.
    QCOMPARE(downs[1], (QVariantList{4, 0, -30.0f, -15.0f}));
    QCOMPARE(ups.size(), 1);
    QCOMPARE(ups[0], (QVariantList{2, 0, 180.0f, 315.0f}));
}

}  // namespace vennamor

// Widgets need an application object, which this macro creates before the tests run.
QTEST_MAIN(vennamor::TestPictureBox)
#include "test_picturebox.moc"
