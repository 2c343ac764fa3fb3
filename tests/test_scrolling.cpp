// Scrolling and drag panning of the preview: scroll ranges from the overhang, the
// page position from a scroll value, the drag with its clamps at the viewport's
// edges, and the scroll bars following a drag on release.

#include "preview_fixture.h"

#include <QMouseEvent>

namespace vennamor {

namespace {

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

class TestScrolling : public QObject {
    Q_OBJECT

private slots:
    void scrollRanges_data();
    void scrollRanges();
    void scrollBarsMoveThePage();
    void drag_data();
    void drag();
    void dragWithTheMouse();
    void percentages_data();
    void percentages();
    void largePageScrollsPastSixteenBits();
};

void TestScrolling::scrollRanges_data()
{
    QTest::addColumn<double>("overhang");  // page size less the viewport's outer size
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("maximum");

    // A page that fits leaves the bar's range as it was (32767 from the layout).
    QTest::newRow("narrower than the viewport") << -4000.0 << false << 0 << 32767;
    QTest::newRow("exactly the viewport") << 0.0 << false << 0 << 32767;
    QTest::newRow("1 twip") << 1.0 << true << 1 << 1;
    QTest::newRow("100 twips") << 100.0 << true << 1 << 100;
    QTest::newRow("101 twips") << 101.0 << true << 10 << 10;
    QTest::newRow("125 twips, tie to even") << 125.0 << true << 10 << 12;
    QTest::newRow("135 twips, tie to even") << 135.0 << true << 10 << 14;
    QTest::newRow("1108 twips") << 1108.0 << true << 10 << 111;
}

void TestScrolling::scrollRanges()
{
    QFETCH(double, overhang);
    QFETCH(bool, enabled);
    QFETCH(int, factor);
    QFETCH(int, maximum);

    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    form.pagePicture()->setGeometryTwips(-300, -200, 9330 + overhang, 7425 + overhang);
    form.horizontalBar()->setValue(5);
    form.verticalBar()->setValue(5);
    form.InitScrollbars();

    QCOMPARE(fx.pagePosition(), QPointF(0, 0));
    QCOMPARE(form.horizontalBar()->isEnabled(), enabled);
    QCOMPARE(form.verticalBar()->isEnabled(), enabled);
    QCOMPARE(int(form.pageView().hScrollFactor()), factor);
    QCOMPARE(int(form.pageView().vScrollFactor()), factor);
    QCOMPARE(form.horizontalBar()->maximum(), maximum);
    QCOMPARE(form.verticalBar()->maximum(), maximum);
    QCOMPARE(form.horizontalBar()->value(), enabled ? 0 : 5);
    QCOMPARE(form.verticalBar()->value(), enabled ? 0 : 5);

    // The bar's full range moves the page by the whole overhang at most, in its steps.
    form.horizontalBar()->setValue(maximum);
    form.verticalBar()->setValue(maximum);
    QCOMPARE(fx.pagePosition(), QPointF(-factor * maximum, -factor * maximum));
}

void TestScrolling::scrollBarsMoveThePage()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QVERIFY(fx.showPage(DrawPage(700, 900)));  // 10438 x 13438: factor 10 both ways
    QCOMPARE(form.horizontalBar()->maximum(), 111);
    QCOMPARE(form.verticalBar()->maximum(), 601);

    // An arrow click moves a twentieth of what the viewport shows (9300 twips across
    // inside: 47 units of 10); a click in the trough what it shows less that (7395
    // down: 703 units), here past the end of the range.
    form.horizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    form.verticalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(fx.pagePosition(), QPointF(-470, -6010));

    // While the scroll box is dragged the page stays; it moves once on release.
    form.horizontalBar()->setSliderDown(true);
    form.horizontalBar()->setSliderPosition(50);
    form.horizontalBar()->setSliderPosition(70);
    QCOMPARE(fx.pagePosition(), QPointF(-470, -6010));
    form.horizontalBar()->setSliderDown(false);
    QCOMPARE(fx.pagePosition(), QPointF(-700, -6010));

    // A factor of 1 moves by single twips: an arrow's 465 of them reach the end of an
    // overhang of 100.
    form.pagePicture()->setGeometryTwips(0, 0, 9430, 7425);
    form.InitScrollbars();
    QCOMPARE(int(form.pageView().hScrollFactor()), 1);
    QCOMPARE(form.horizontalBar()->singleStep(), 465);
    form.horizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(fx.pagePosition(), QPointF(-100, 0));
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestScrolling::drag_data()
{
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QPointF>("down");  // twips on the page
    QTest::addColumn<QPointF>("move");
    QTest::addColumn<QPointF>("dragged");   // page position after the move
    QTest::addColumn<QPoint>("values");     // horizontalBar, verticalBar after release
    QTest::addColumn<QPointF>("released");  // page position after release

    // 700 x 900 px: a page of 10438 x 13438 in a viewport of 9330 x 7425 (inner
    // 9300 x 7395): overhang 1108 x 6013, maxima 111 and 601, factor 10.
    const QSize page(700, 900);
    const QPointF down(1500, 1500);
    QTest::newRow("to -500 gives 50")
        << page << down << QPointF(1000, 1500) << QPointF(-500, 0) << QPoint(50, 0) << QPointF(-500, 0);
    QTest::newRow("to -600 gives 60")
        << page << down << QPointF(900, 1500) << QPointF(-600, 0) << QPoint(60, 0) << QPointF(-600, 0);
    QTest::newRow("right and down stop at 0")
        << page << down << QPointF(4000, 2500) << QPointF(0, 0) << QPoint(0, 0) << QPointF(0, 0);
    // The far end lies 30 twips past the scroll range: 102.7 % leaves the bar alone.
    QTest::newRow("far left stops at the inner edge, past 100 %")
        << page << down << QPointF(-90000, 1500) << QPointF(-1138, 0) << QPoint(0, 0) << QPointF(-1138, 0);
    // 100.45 % rounds to 100: the bar goes to its end and the page back onto the grid.
    QTest::newRow("rounding to 100 % moves to the range's end")
        << page << down << QPointF(387, 1500) << QPointF(-1113, 0) << QPoint(111, 0) << QPointF(-1110, 0);
    // 6043 of 6013 is 100.499 %: rounds to 100.
    QTest::newRow("far bottom stops at the inner edge")
        << page << down << QPointF(1500, -90000) << QPointF(0, -6043) << QPoint(0, 601) << QPointF(0, -6010);
    QTest::newRow("both ways at once")
        << page << down << QPointF(900, 1200) << QPointF(-600, -300) << QPoint(60, 30) << QPointF(-600, -300);

    // 200 x 150 px: 2938 x 2188, smaller than the inner area; the bars stay unchanged.
    const QSize narrow(200, 150);
    QTest::newRow("narrow page pushed right sits at the left edge")
        << narrow << QPointF(100, 100) << QPointF(200, 300) << QPointF(0, 0) << QPoint(0, 0) << QPointF(0, 0);
    QTest::newRow("narrow page pulled left sits at the right edge")
        << narrow << QPointF(100, 100) << QPointF(50, 40) << QPointF(6362, 5207) << QPoint(0, 0)
        << QPointF(6362, 5207);
}

void TestScrolling::drag()
{
    QFETCH(QSize, bitmap);
    QFETCH(QPointF, down);
    QFETCH(QPointF, move);
    QFETCH(QPointF, dragged);
    QFETCH(QPoint, values);
    QFETCH(QPointF, released);

    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QVERIFY(fx.showPage(DrawPage(bitmap.width(), bitmap.height())));

    form.pagePressed(1, 0, float(down.x()), float(down.y()));
    QCOMPARE(form.pageView().downX(), float(down.x()));
    QCOMPARE(form.pageView().downY(), float(down.y()));
    // Moves without a button held never move the page.
    form.pageDragged(0, 0, float(move.x()), float(move.y()));
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));

    form.pageDragged(1, 0, float(move.x()), float(move.y()));
    QCOMPARE(fx.pagePosition(), dragged);
    QCOMPARE(form.horizontalBar()->value(), 0);  // the bars wait for the release
    QCOMPARE(form.verticalBar()->value(), 0);

    form.pageReleased(1, 0, float(move.x()), float(move.y()));
    QCOMPARE(QPoint(form.horizontalBar()->value(), form.verticalBar()->value()), values);
    QCOMPARE(fx.pagePosition(), released);
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestScrolling::dragWithTheMouse()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QVERIFY(fx.showPage(DrawPage(700, 900)));
    QWidget* page = form.pagePicture()->clientArea();

    SendMouse(page, QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));

    SendMouse(page, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // 40 px left and 20 px up, seen on the page where it stands.
    SendMouse(page, QEvent::MouseMove, QPoint(60, 80), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(fx.pagePosition(), QPointF(-600, -300));
    QCOMPARE(form.pagePicture()->geometry().topLeft(), QPoint(-40, -20));
    // The grabbed point is under the pointer again: the same spot moves nothing.
    SendMouse(page, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(fx.pagePosition(), QPointF(-600, -300));
    SendMouse(page, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(form.horizontalBar()->value(), 60);
    QCOMPARE(form.verticalBar()->value(), 30);
    QCOMPARE(fx.pagePosition(), QPointF(-600, -300));

    // The right button drags too.
    SendMouse(page, QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
    SendMouse(page, QEvent::MouseMove, QPoint(110, 100), Qt::NoButton, Qt::RightButton);
    QCOMPARE(fx.pagePosition(), QPointF(-450, -300));
}

void TestScrolling::percentages_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("value");  // the value was 7 before

    QTest::newRow("below 0 leaves the bar") << 111 << -1 << 7;
    QTest::newRow("past 100 leaves the bar") << 111 << 101 << 7;
    QTest::newRow("0") << 111 << 0 << 0;
    QTest::newRow("45 of 111 is 49.95") << 111 << 45 << 50;
    QTest::newRow("54 of 111 is 59.94") << 111 << 54 << 60;
    QTest::newRow("100 is the maximum") << 111 << 100 << 111;
    QTest::newRow("2.5 ties to even") << 5 << 50 << 2;
    QTest::newRow("3.5 ties to even") << 7 << 50 << 4;
}

void TestScrolling::percentages()
{
    QFETCH(int, maximum);
    QFETCH(int, percent);
    QFETCH(int, value);

    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    for (QScrollBar* bar : {form.horizontalBar(), form.verticalBar()}) {
        bar->setMaximum(maximum);
        bar->setValue(7);
    }
    form.SetHScrollbarByPercent(form.horizontalBar(), qint16(percent));
    form.SetVScrollbarByPercent(form.verticalBar(), qint16(percent));
    QCOMPARE(form.horizontalBar()->value(), value);
    QCOMPARE(form.verticalBar()->value(), value);
}

void TestScrolling::largePageScrollsPastSixteenBits()
{
    // 3000 px is over the size limit, so the page keeps 45000 twips: an overhang of
    // 35670 twips, whose positions pass what 16 bits hold.
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QVERIFY(fx.showPage(DrawPage(3000, 3000)));
    QCOMPARE(form.pagePicture()->widthTwips(), 45000.0);
    QCOMPARE(form.horizontalBar()->maximum(), 3567);
    QCOMPARE(form.verticalBar()->maximum(), 3758);  // 45000 - 7425 = 37575

    form.horizontalBar()->setValue(3567);
    QCOMPARE(form.pagePicture()->leftTwips(), -35670.0);
    form.horizontalBar()->setValue(0);
    QCOMPARE(form.pagePicture()->leftTwips(), 0.0);

    form.pagePressed(1, 0, 0, 0);
    form.pageDragged(1, 0, -99000, -99000);
    QCOMPARE(fx.pagePosition(), QPointF(9300 - 45000, 7395 - 45000));
    form.pageReleased(1, 0, 0, 0);
    // 35700 / 35670 and 37605 / 37575 both round to 100 %: the bars go to their ends.
    QCOMPARE(form.horizontalBar()->value(), 3567);
    QCOMPARE(form.verticalBar()->value(), 3758);
    QCOMPARE(fx.pagePosition(), QPointF(-35670, -37580));
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestScrolling)
#include "test_scrolling.moc"
