// Twips: conversions by name, the one rounding rule, arithmetic, and rectangles in
// pixels.
#include "common/TwipRect.h"
#include "common/Twips.h"

#include <QtTest>
#include <climits>
#include <cmath>

namespace vennamor {

// Checks the conversions of Twips and TwipRect against fixed numbers: 15 twips make one pixel,
// both units keep fractions, and pixelsRounded() goes to whole pixels with halves going up. Two of
// the tests run over tables: Qt Test calls the _data() slot first and then the slot of the same
// name once for each row, which fetches its columns by name and type. The slots share no state, so
// their order does not matter.
class TestTwips : public QObject {
    Q_OBJECT

private slots:
    void toPixels_data();
    void toPixels();
    void wholePixelMovesMoveByAsMany();
    void fromPixels();
    void arithmeticAndComparison();
    void rectangleInPixels_data();
    void rectangleInPixels();
};

void TestTwips::toPixels_data()
{
    QTest::addColumn<double>("twips");
    QTest::addColumn<double>("pixels");
    QTest::addColumn<int>("rounded");
    QTest::newRow("zero") << 0.0 << 0.0 << 0;
    QTest::newRow("one pixel") << 15.0 << 1.0 << 1;
    QTest::newRow("window width") << 8040.0 << 536.0 << 536;
    QTest::newRow("just under a pixel") << 14.0 << 14.0 / 15 << 1;
    QTest::newRow("under a half") << 7.4 << 7.4 / 15 << 0;
    // The quotient here is the largest double below 0.5. Adding 0.5 to it in floating point
    // already gives 1.0, so a plain floor(x + 0.5) would return 1 where this row wants 0.
    QTest::newRow("largest value under a half")
        << std::nextafter(7.5, 0.0) << std::nextafter(7.5, 0.0) / 15 << 0;
    QTest::newRow("half") << 7.5 << 0.5 << 1;
    QTest::newRow("over a half") << 7.6 << 7.6 / 15 << 1;
    QTest::newRow("one and a half") << 22.5 << 1.5 << 2;
    QTest::newRow("negative, under a half") << -7.4 << -7.4 / 15 << 0;
    // Halves go towards the larger number: -0.5 becomes 0 and -1.5 becomes -1, just as 0.5 becomes
    // 1.
    QTest::newRow("negative half goes up") << -7.5 << -0.5 << 0;
    QTest::newRow("negative, over a half") << -7.6 << -7.6 / 15 << -1;
    QTest::newRow("negative one and a half") << -22.5 << -1.5 << -1;
    QTest::newRow("page scrolled left") << -1110.0 << -74.0 << -74;
    QTest::newRow("page dragged, fraction") << -500.5 << -500.5 / 15 << -33;
    // 1e12 / 15 is about 6.7e10, far outside int. Converting such a double to int is undefined in
    // C++, so the limit has to be applied before the conversion.
    QTest::newRow("beyond int: clamped") << 1e12 << 1e12 / 15 << INT_MAX;
    QTest::newRow("beyond int, negative: clamped") << -1e12 << -1e12 / 15 << INT_MIN;
}

void TestTwips::toPixels()
{
    QFETCH(double, twips);
    QFETCH(double, pixels);
    QFETCH(int, rounded);
    const Twips t = Twips::fromTwips(twips);
    QCOMPARE(t.twips(), twips);
    QCOMPARE(t.pixels(), pixels);
    QCOMPARE(t.pixelsRounded(), rounded);
}

// A box moved by whole pixels moves its widget by as many, also where it crosses the
// parent's corner: halves are not rounded away from 0.
void TestTwips::wholePixelMovesMoveByAsMany()
{
    for (double start : {-52.5, -37.5, -22.5, -7.5, -7.4, -0.1, 0.0, 7.5}) {
        const Twips at = Twips::fromTwips(start);
        for (int step = 1; step <= 4; ++step) {
            // From -7.5 twips (0 px) one step leads to 7.5 twips (1 px). Rounding away from 0
            // would go from -1 to 1, two pixels for a move of one.
            const Twips moved = at + Twips::fromPixels(step);
            QVERIFY2(moved.pixelsRounded() == at.pixelsRounded() + step,
                     qPrintable(QStringLiteral("%1 twips + %2 px").arg(start).arg(step)));
        }
    }
}

void TestTwips::fromPixels()
{
    QCOMPARE(Twips::fromPixels(536).twips(), 8040.0);
    QCOMPARE(Twips::fromPixels(-2.5).twips(), -37.5);
    // 0.2 px is held as 3 twips; the fraction is lost only when rounding.
    QCOMPARE(Twips::fromPixels(0.2).pixelsRounded(), 0);
    QCOMPARE(Twips::fromPixels(-74).pixelsRounded(), -74);
    QCOMPARE(Twips().twips(), 0.0);
}

void TestTwips::arithmeticAndComparison()
{
    const Twips a = Twips::fromTwips(100);
    const Twips b = Twips::fromPixels(2);  // 30 twips
    QCOMPARE((a + b).twips(), 130.0);
    QCOMPARE((a - b).twips(), 70.0);
    QCOMPARE((-a).twips(), -100.0);
    QCOMPARE((a * 1.5).twips(), 150.0);
    QCOMPARE((2 * b).twips(), 60.0);
    QCOMPARE((a / 4).twips(), 25.0);
    Twips c = a;
    c += b;
    QCOMPARE(c.twips(), 130.0);
    // 130 - 100 leaves the 30 twips of b.
    c -= a;
    QCOMPARE(c, b);
    QVERIFY(b < a && b <= a && a > b && a >= b && a != b);
    QVERIFY(a <= Twips::fromTwips(100) && a >= Twips::fromTwips(100));
    QVERIFY(!(a < a) && !(a > a));
}

void TestTwips::rectangleInPixels_data()
{
    QTest::addColumn<QRectF>("twips");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("main window button") << QRectF(120, 120, 7800, 405) << QRect(8, 8, 520, 27);
    QTest::newRow("text box in its frame") << QRectF(240, 300, 7335, 345) << QRect(16, 20, 489, 23);
    QTest::newRow("page above the viewport") << QRectF(0, -30, 2340, 3435) << QRect(0, -2, 156, 229);
    // Each value rounds on its own: the size is the same on both sides of the corner.
    QTest::newRow("halves, left of the corner") << QRectF(-7.5, -22.5, 22.5, 37.5) << QRect(0, -1, 2, 3);
    // Rounding the edges instead would put the right one at (7.5 + 22.5) / 15 = 2 and make the
    // width 2 - 1 = 1; rounding 22.5 / 15 = 1.5 itself gives 2.
    QTest::newRow("halves, right of the corner") << QRectF(7.5, 22.5, 22.5, 37.5) << QRect(1, 2, 2, 3);
}

void TestTwips::rectangleInPixels()
{
    QFETCH(QRectF, twips);
    QFETCH(QRect, pixels);
    const TwipRect rect = TwipRect::fromTwips(twips.x(), twips.y(), twips.width(), twips.height());
    QCOMPARE(rect.left().twips(), twips.x());
    QCOMPARE(rect.top().twips(), twips.y());
    QCOMPARE(rect.width().twips(), twips.width());
    QCOMPARE(rect.height().twips(), twips.height());
    QCOMPARE(rect.pixelsRounded(), pixels);
}

}  // namespace vennamor

// No application object is created, as nothing here needs one. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(vennamor::TestTwips)
#include "test_twips.moc"
