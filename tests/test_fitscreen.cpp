// The preview's fit to a small screen without a window: what the window gives up,
// where each control goes, and where the window is kept.

#include "preview/FitScreen.h"

#include <QtTest>

// Feeds tables of numbers to ShrinkToFit, FittedRect and InsideArea and compares each result with
// a worked-out one, with no state passing between the slots. Each slot runs once per row of its
// _data partner. The shrink of 62 px that the first table arrives at for a framed window is the
// height the second table then takes out of the layout. FitShare is registered as a metatype so
// that it can travel through a QTest column, and the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(vennamor::FitShare)

namespace vennamor {

class TestFitScreen : public QObject {
    Q_OBJECT

private slots:
    void shrink_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("shrink");
        const QSize none(0, 0);
        QTest::newRow("fits exactly") << none << QSize(656, 626) << none;
        QTest::newRow("fits with its frame") << QSize(2, 26) << QSize(1280, 1000) << none;
        // Only the height is short: 626 - 614 = 12. The width has 1093 for 656, and spare width
        // gives 0, never a negative shrink.
        QTest::newRow("1366x768 at 125 %, no frame") << none << QSize(1093, 614) << QSize(0, 12);
        QTest::newRow("1366x768 at 125 %, a frame and a panel")
            << QSize(2, 26) << QSize(1093, 590) << QSize(0, 62);
        // The frame counts on both axes: 656 + 2 - 600 = 58 and 626 + 26 - 590 = 62.
        QTest::newRow("narrow too") << QSize(2, 26) << QSize(600, 590) << QSize(58, 62);
        // The window lacks 556 by 526 here, so the result stops at the last argument, 422 by 345.
        QTest::newRow("no more than the page area spares") << none << QSize(100, 100) << QSize(422, 345);
    }
    void shrink()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, room);
        QFETCH(QSize, shrink);
        QCOMPARE(ShrinkToFit(QSize(656, 626), frame, room, QSize(422, 345)), shrink);
    }

    void fittedRect_data()
    {
        QTest::addColumn<QRect>("laidOut");
        QTest::addColumn<FitShare>("share");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("page area loses both")
            << QRect(8, 8, 622, 495) << FitShare{0, 0, 1, 1} << QRect(8, 8, 602, 433);
        QTest::newRow("bar beside it moves across, loses height")
            << QRect(630, 8, 17, 495) << FitShare{1, 0, 0, 1} << QRect(610, 8, 17, 433);
        // With a shrink of (20, 62), half of 20 comes off the left and off the width, and all of
        // 62 off the top.
        QTest::newRow("button below moves up, half the width")
            << QRect(328, 590, 320, 27) << FitShare{0.5, 1, 0.5, 0} << QRect(318, 528, 310, 27);
    }
    void fittedRect()
    {
        QFETCH(QRect, laidOut);
        QFETCH(FitShare, share);
        QFETCH(QRect, fitted);
        QCOMPARE(FittedRect(laidOut, share, QSize(20, 62)), fitted);
        // Undone by the opposite shrink, which is how a second fit finds the layout.
        QCOMPARE(FittedRect(fitted, share, QSize(-20, -62)), laidOut);
    }

    void insideArea_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("kept");
        // The area ends at y = 24 + 590 = 614, so the lowest top is 614 - 500 = 114; likewise the
        // rightmost left is 1093 - 658 = 435.
        QTest::newRow("inside: stays") << QPoint(100, 50) << QPoint(100, 50);
        QTest::newRow("below the bottom: up") << QPoint(100, 200) << QPoint(100, 114);
        QTest::newRow("above the top (centred too tall): down") << QPoint(-20, -6) << QPoint(0, 24);
        QTest::newRow("right of the area: left") << QPoint(900, 50) << QPoint(435, 50);
    }
    void insideArea()
    {
        QFETCH(QPoint, at);
        QFETCH(QPoint, kept);
        // A panel of 24 px on top: the area starts below it.
        QCOMPARE(InsideArea(at, QSize(658, 500), QRect(0, 24, 1093, 590)), kept);
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestFitScreen)
#include "test_fitscreen.moc"
