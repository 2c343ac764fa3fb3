// The preview's arithmetic without a window: zoom steps and their bounds, the page's
// base and zoomed sizes with their rounding, overflow and size limit, the scroll
// ranges and the positions they give, the drag, and the percentages on release.

#include "common/AppError.h"
#include "preview/PageView.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

namespace vennamor {

namespace {

// The description of the AppError that `body` throws; empty when it throws none.
QString ErrorOf(const std::function<void()>& body)
{
    // Only AppError is caught, so an exception of another type leaves the helper and fails the
    // test. An AppError with an empty description would look the same as no error.
    try {
        body();
    } catch (const AppError& e) {
        return e.description();
    }
    return QString();
}

}  // namespace

// Qt Test pairs slots by name: for each row that `zoomSteps_data` adds, `zoomSteps` runs once, and
// the same holds for the other pairs. A test slot and its `_data` slot must therefore be renamed
// together.
class TestPageView : public QObject {
    Q_OBJECT

private slots:
    void zoomSteps_data();
    void zoomSteps();
    void zoomRange_data();
    void zoomRange();
    void sizes_data();
    void sizes();
    void sizesOverflow();
    void scrollRanges_data();
    void scrollRanges();
    void drag_data();
    void drag();
    void percentOnRelease_data();
    void percentOnRelease();
    void valueAtPercent_data();
    void valueAtPercent();
};

// A step is 0.25, so three presses lead from 1.0 down to 0.25 and (4.0 - 1.0) / 0.25 = 12 lead up
// to 4.0. The long walk has 80 + 8 = 88 presses and peaks at 2.0, so it meets neither bound.
void TestPageView::zoomSteps_data()
{
    QTest::addColumn<QString>("presses");   // + in, - out, from 1.0
    QTest::addColumn<QString>("accepted");  // y or n for each press
    QTest::addColumn<float>("zoom");

    QTest::newRow("in") << "+"
                        << "y" << 1.25f;
    QTest::newRow("out") << "-"
                         << "y" << 0.75f;
    QTest::newRow("three out reach 0.25") << "---"
                                          << "yyy" << 0.25f;
    QTest::newRow("out stops at 0.25") << "-----"
                                       << "yyynn" << 0.25f;
    QTest::newRow("twelve in reach 4.0") << QString(12, '+') << QString(12, 'y') << 4.0f;
    QTest::newRow("in stops at 4.0") << QString(13, '+') << QString(12, 'y') + "n" << 4.0f;
    // Three presses reach 0.25 and the fourth is refused. The fifth must then start from 0.25 and
    // give 0.5; had the refused step been stored as 0.0, it would give 0.25.
    QTest::newRow("refused steps leave the zoom for the next") << "----+"
                                                               << "yyyny" << 0.5f;
    // Quarter steps are exact: any walk comes back to 1.0 exactly.
    QTest::newRow("a long walk returns exactly")
        << QString("+-").repeated(40) + "++++----" << QString(88, 'y') << 1.0f;
}

void TestPageView::zoomSteps()
{
    QFETCH(QString, presses);
    QFETCH(QString, accepted);
    QFETCH(float, zoom);

    PageView view;
    // The rows count from 1.0, so the zoom is reset before the first press.
    view.resetZoom();
    QString taken;
    // zoomedIn() and zoomedOut() only propose a value; setZoomInRange() decides whether it is
    // stored. Each answer becomes one letter, so a mismatch shows which press went wrong.
    for (QChar c : presses)
        taken += view.setZoomInRange(c == QLatin1Char('+') ? view.zoomedIn() : view.zoomedOut()) ? 'y' : 'n';
    QCOMPARE(taken, accepted);
    QCOMPARE(view.zoom(), zoom);
}

void TestPageView::zoomRange_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0.25") << 0.25f << true;
    QTest::newRow("4.0") << 4.0f << true;
    // nextafter() gives the neighbouring float, the closest value outside the range. Together with
    // the two rows above it fixes both bounds as inclusive, with no tolerance.
    QTest::newRow("just under 0.25") << std::nextafter(0.25f, 0.0f) << false;
    QTest::newRow("just over 4.0") << std::nextafter(4.0f, 5.0f) << false;
    QTest::newRow("0") << 0.0f << false;
    // Comparisons with NaN are false, so a check that only refuses values below 0.25 or above 4.0
    // would let it in. The value has to be shown to lie inside the range.
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << false;
}

void TestPageView::zoomRange()
{
    QFETCH(float, zoom);
    QFETCH(bool, accepted);

    PageView view;
    view.resetZoom();
    QCOMPARE(view.setZoomInRange(zoom), accepted);
    // A refused value must leave the 1.0 from the reset in place.
    QCOMPARE(view.zoom(), accepted ? zoom : 1.0f);
}

// The base size is the holder's inner size less 2 twips, rounded to a whole twip: 10440 - 2 =
// 10438. The zoomed size is that base times the zoom, rounded down, and the limit is checked on
// the zoomed size.
void TestPageView::sizes_data()
{
    QTest::addColumn<QSizeF>("holder");  // the holder's inner size, twips
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("orig");
    QTest::addColumn<QSize>("zoomed");
    QTest::addColumn<bool>("tooLarge");

    // A page of 700 x 900 px in the holder: 10500 x 13500 less its 3-D border.
    const QSizeF page(10440, 13440);
    QTest::newRow("at 1.0") << page << 1.0f << QSize(10438, 13438) << QSize(10438, 13438) << false;
    QTest::newRow("at 0.75, floored") << page << 0.75f << QSize(10438, 13438) << QSize(7828, 10078) << false;
    // 10438 * 0.25 = 2609.5 and 13438 * 0.25 = 3359.5. Rounding ties to even would give 2610 and
    // 3360, so this row tells flooring from rounding; at 0.75 both ways give 7828 and 10078.
    QTest::newRow("at 0.25, floored") << page << 0.25f << QSize(10438, 13438) << QSize(2609, 3359) << false;
    QTest::newRow("at 4.0") << QSizeF(1440, 1440) << 4.0f << QSize(1438, 1438) << QSize(5752, 5752) << false;
    // 1437.5 and 1439.5: ties go to the even neighbour.
    QTest::newRow("half twips tie to even")
        << QSizeF(1439.5, 1441.5) << 1.0f << QSize(1438, 1440) << QSize(1438, 1440) << false;
    QTest::newRow("width just under the limit")
        << QSizeF(11601, 1000) << 1.0f << QSize(11599, 998) << QSize(11599, 998) << false;
    // Reaching the limit already counts as too large: 11600 twips of width here, 14300 of height
    // below. One side is enough, as the other stays near 1000.
    QTest::newRow("width at the limit")
        << QSizeF(11602, 1000) << 1.0f << QSize(11600, 998) << QSize(11600, 998) << true;
    QTest::newRow("height just under the limit")
        << QSizeF(1000, 14301) << 1.0f << QSize(998, 14299) << QSize(998, 14299) << false;
    QTest::newRow("height at the limit")
        << QSizeF(1000, 14302) << 1.0f << QSize(998, 14300) << QSize(998, 14300) << true;
    QTest::newRow("2.5 fits") << QSizeF(4440, 4440) << 2.5f << QSize(4438, 4438) << QSize(11095, 11095)
                              << false;
    // 4438 * 2.75 = 12204.5, floored to 12204. That is under the height limit but over 11600, so
    // the width alone refuses it, while 2.5 gives 11095 and fits.
    QTest::newRow("2.75 does not") << QSizeF(4440, 4440) << 2.75f << QSize(4438, 4438) << QSize(12204, 12204)
                                   << true;
}

void TestPageView::sizes()
{
    QFETCH(QSizeF, holder);
    QFETCH(float, zoom);
    QFETCH(QSize, orig);
    QFETCH(QSize, zoomed);
    QFETCH(bool, tooLarge);

    PageView view;
    // The order matters: scaleWidth() and scaleHeight() work from the zoom and the base sizes
    // stored before them, and tooLarge() judges what they leave.
    QVERIFY(view.setZoomInRange(zoom));
    view.setOrigWidth(holder.width());
    view.setOrigHeight(holder.height());
    view.scaleWidth();
    view.scaleHeight();
    QCOMPARE(QSize(view.origWidth(), view.origHeight()), orig);
    QCOMPARE(QSize(view.zoomWidth(), view.zoomHeight()), zoomed);
    QCOMPARE(view.tooLarge(), tooLarge);
}

void TestPageView::sizesOverflow()
{
    PageView view;
    // A qint32 ends at 2147483647, so 3e9 and -3e9 lie beyond it on either side and must be
    // reported instead of wrapping round.
    QCOMPARE(ErrorOf([&] { view.setOrigWidth(3e9); }), QStringLiteral("Overflow"));
    QCOMPARE(ErrorOf([&] { view.setOrigHeight(-3e9); }), QStringLiteral("Overflow"));

    // The largest base there is fits at 1.0, not at 4.0; the failed step keeps the
    // zoomed size it had.
    view.setOrigWidth(double(std::numeric_limits<qint32>::max()) + 2.0);
    // The sum 2147483649 is exact in a double, and taking off the 2 twips leaves exactly the
    // largest qint32.
    QCOMPARE(view.origWidth(), std::numeric_limits<qint32>::max());
    QVERIFY(view.setZoomInRange(1.0f));
    view.scaleWidth();
    // A float cannot hold 2147483647 and would round it up to 2147483648, past the range. The
    // product therefore needs more than float precision even at 1.0.
    QCOMPARE(view.zoomWidth(), std::numeric_limits<qint32>::max());
    // Halving first gives a size that differs from the base and from the qint32 maximum. The last
    // check can then tell an untouched size from a recomputed or clamped one.
    QVERIFY(view.setZoomInRange(0.5f));
    view.scaleWidth();
    const qint32 half = view.zoomWidth();
    QVERIFY(view.setZoomInRange(4.0f));
    QCOMPARE(ErrorOf([&] { view.scaleWidth(); }), QStringLiteral("Overflow"));
    QCOMPARE(view.zoomWidth(), half);
}

// The overhang is page less viewport. With none the factor is 0, up to 100 twips it is 1, above
// that 10. The maximum is the overhang divided by the factor, ties to even, and the far edge is
// minus maximum times factor.
void TestPageView::scrollRanges_data()
{
    QTest::addColumn<double>("page");
    QTest::addColumn<double>("viewport");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("farEdge");  // the page's edge at the range's end

    QTest::newRow("narrower than the viewport") << 5330.0 << 9330.0 << 0 << 0 << 0;
    QTest::newRow("exactly the viewport") << 9330.0 << 9330.0 << 0 << 0 << 0;
    QTest::newRow("half a twip, tie to even") << 9330.5 << 9330.0 << 1 << 0 << 0;
    QTest::newRow("1 twip") << 9331.0 << 9330.0 << 1 << 1 << -1;
    QTest::newRow("100 twips") << 9430.0 << 9330.0 << 1 << 100 << -100;
    QTest::newRow("just over 100 twips") << 9430.5 << 9330.0 << 10 << 10 << -100;
    // 125 / 10 = 12.5 goes to 12, so the far end stops 5 twips short of the overhang. In the next
    // row 13.5 goes to 14 and the end lies 5 twips past it.
    QTest::newRow("125 twips, tie to even") << 9455.0 << 9330.0 << 10 << 12 << -120;
    QTest::newRow("135 twips, tie to even") << 9465.0 << 9330.0 << 10 << 14 << -140;
    // The overhang is 10438 - 9330 = 1108, and 110.8 rounds to 111, so the far edge is at -1110.
    QTest::newRow("700 px wide") << 10438.0 << 9330.0 << 10 << 111 << -1110;
    // A page over the size limit keeps its own size: past what 16 bits hold.
    QTest::newRow("45000 twips") << 45000.0 << 9330.0 << 10 << 3567 << -35670;
}

void TestPageView::scrollRanges()
{
    QFETCH(double, page);
    QFETCH(double, viewport);
    QFETCH(int, factor);
    QFETCH(int, maximum);
    QFETCH(int, farEdge);

    const PageView::ScrollRange range = PageView::RangeFor(page, viewport);
    QCOMPARE(int(range.factor), factor);
    QCOMPARE(int(range.maximum), maximum);

    // Each direction keeps its own factor: the other one here fits.
    PageView across;
    // A page of 1000 in 7425 has no overhang, so the vertical factor is 0 and topAt() gives 0 for
    // the same scroll value that moves the left edge.
    across.fitVertically(1000.0, 7425.0);
    const PageView::ScrollRange h = across.fitHorizontally(page, viewport);
    QCOMPARE(int(h.factor), factor);
    QCOMPARE(int(across.hScrollFactor()), factor);
    QCOMPARE(int(across.vScrollFactor()), 0);
    // leftAt() uses the factor stored by the last fitHorizontally(), so the fit has to come first.
    QCOMPARE(across.leftAt(maximum), farEdge);
    QCOMPARE(across.topAt(maximum), 0);

    PageView down;
    down.fitHorizontally(1000.0, 9330.0);
    const PageView::ScrollRange v = down.fitVertically(page, viewport);
    QCOMPARE(int(v.maximum), maximum);
    QCOMPARE(int(down.vScrollFactor()), factor);
    QCOMPARE(int(down.hScrollFactor()), 0);
    QCOMPARE(down.topAt(maximum), farEdge);
    QCOMPARE(down.leftAt(maximum), 0);
}

// The new edge is the old edge plus the pointer less the grabbed spot: 0 + 1000 - 1500 = -500.
// Going right, -500 + 4000 - 1500 = 2000, a positive edge, so the drag itself sets no bounds.
void TestPageView::drag_data()
{
    QTest::addColumn<QPointF>("grab");     // on the page, twips
    QTest::addColumn<QPointF>("edges");    // the page's left and top before the move
    QTest::addColumn<QPointF>("pointer");  // on the page where it stands
    QTest::addColumn<QPointF>("dragged");  // the page's left and top that follow

    QTest::newRow("left and up") << QPointF(1500, 1500) << QPointF(0, 0) << QPointF(1000, 1200)
                                 << QPointF(-500, -300);
    QTest::newRow("right and down") << QPointF(1500, 1500) << QPointF(-500, -300) << QPointF(4000, 2500)
                                    << QPointF(2000, 700);
    // After the page moved, the grabbed spot is under the pointer again.
    QTest::newRow("the grabbed spot moves nothing")
        << QPointF(1500, 1500) << QPointF(-600, -300) << QPointF(1500, 1500) << QPointF(-600, -300);
    QTest::newRow("far past a large page's edge")
        << QPointF(0, 0) << QPointF(0, 0) << QPointF(-99000, -99000) << QPointF(-99000, -99000);
}

void TestPageView::drag()
{
    QFETCH(QPointF, grab);
    QFETCH(QPointF, edges);
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, dragged);

    PageView view;
    // The grabbed spot must be stored before the move, as draggedLeft() and draggedTop() subtract
    // it. The pointer is measured on the page, which is why they also need the page's present
    // edge.
    view.grabX(float(grab.x()));
    view.grabY(float(grab.y()));
    QCOMPARE(view.downX(), float(grab.x()));
    QCOMPARE(view.downY(), float(grab.y()));
    QCOMPARE(view.draggedLeft(edges.x(), float(pointer.x())), float(dragged.x()));
    QCOMPARE(view.draggedTop(edges.y(), float(pointer.y())), float(dragged.y()));
}

// The percentage is minus the edge over the overhang, times 100, ties to even: 500 / 1108 is 45.1,
// so 45. The lowest edge is the inner viewport less the page: 9300 - 10438 = -1138.
void TestPageView::percentOnRelease_data()
{
    QTest::addColumn<double>("edge");
    QTest::addColumn<double>("page");
    QTest::addColumn<double>("viewport");
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("lowestEdge");  // with an inner viewport 30 twips less

    // 700 px: an overhang of 1108 twips, the inner edge at -1138.
    QTest::newRow("at the start") << 0.0 << 10438.0 << 9330.0 << 0 << -1138.0;
    QTest::newRow("500 of 1108") << -500.0 << 10438.0 << 9330.0 << 45 << -1138.0;
    QTest::newRow("100.45 rounds to 100") << -1113.0 << 10438.0 << 9330.0 << 100 << -1138.0;
    // 1138 / 1108 is 102.7 percent. The result is not capped at 100, because the edge may go down
    // to the inner viewport's limit while the percentage is counted on the outer size.
    QTest::newRow("the inner edge is past 100") << -1138.0 << 10438.0 << 9330.0 << 103 << -1138.0;
    // An overhang of 8: 12.5 and 37.5 go to the even neighbour.
    QTest::newRow("12.5 ties to even") << -1.0 << 9338.0 << 9330.0 << 12 << -38.0;
    QTest::newRow("37.5 ties to even") << -3.0 << 9338.0 << 9330.0 << 38 << -38.0;
    QTest::newRow("a page past 16 bits") << -35700.0 << 45000.0 << 9330.0 << 100 << -35700.0;
}

void TestPageView::percentOnRelease()
{
    QFETCH(double, edge);
    QFETCH(double, page);
    QFETCH(double, viewport);
    QFETCH(int, percent);
    QFETCH(double, lowestEdge);

    QCOMPARE(int(PageView::PercentAt(edge, page, viewport)), percent);
    QCOMPARE(double(PageView::LowestEdge(viewport - 30.0, page)), lowestEdge);
}

// The value is percent times maximum over 100, ties to even. A percentage outside 0 to 100 gives
// no value, and that includes the 103 PercentAt() can return.
void TestPageView::valueAtPercent_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");  // -1: none

    QTest::newRow("below 0") << -1 << 111 << -1;
    QTest::newRow("past 100") << 101 << 111 << -1;
    QTest::newRow("0") << 0 << 111 << 0;
    QTest::newRow("45 of 111 is 49.95") << 45 << 111 << 50;
    QTest::newRow("100 is the maximum") << 100 << 3567 << 3567;
    QTest::newRow("2.5 ties to even") << 50 << 5 << 2;
    QTest::newRow("3.5 ties to even") << 50 << 7 << 4;
}

void TestPageView::valueAtPercent()
{
    QFETCH(int, percent);
    QFETCH(int, maximum);
    QFETCH(int, value);

    const std::optional<qint32> got = PageView::ValueAtPercent(qint16(percent), maximum);
    // A scroll value is not negative here, so -1 in a row can stand for an empty result. The
    // optional is read only when it holds something.
    QCOMPARE(got.has_value(), value >= 0);
    if (got)
        QCOMPARE(int(*got), value);
}

}  // namespace vennamor

// No application object is created, as PageView is used here without widgets or an event loop.
QTEST_APPLESS_MAIN(vennamor::TestPageView)
#include "test_pageview.moc"
