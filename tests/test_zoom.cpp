// Zoom and redraw of the preview: quarter steps from 0.25 to 4.0, the base size of
// the page, the size limit that falls back to 1.0 without repainting, and the page
// drawn scaled from the unscaled holder.

#include "preview_fixture.h"

#include <QPushButton>

namespace vennamor {

namespace {

void Press(PreviewWindow& form, const QString& presses)
{
    for (QChar c : presses)
        QTest::mouseClick(c == QLatin1Char('+') ? form.zoomInButton() : form.zoomOutButton(), Qt::LeftButton);
}

}  // namespace

class TestZoom : public QObject {
    Q_OBJECT

private slots:
    void zoomSteps_data();
    void zoomSteps();
    void limitKeepsTheCanvas();
    void redrawScalesTheUnscaledPage();
};

void TestZoom::zoomSteps_data()
{
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QString>("presses");  // + Zoom In, - Zoom Out
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("zoomSize");  // the zoomed size, twips
    QTest::addColumn<QSizeF>("canvas");   // pagePicture, twips
    QTest::addColumn<bool>("hEnabled");
    QTest::addColumn<bool>("vEnabled");

    const QSize page(700, 900);
    QTest::newRow("base size of 700 x 900")
        << page << "" << 1.0f << QSize(10438, 13438) << QSizeF(10438, 13438) << true << true;
    QTest::newRow("out to 0.75") << page << "-" << 0.75f << QSize(7828, 10078) << QSizeF(7828, 10078) << false
                                 << true;
    QTest::newRow("in from 1.0 meets the limit")
        << page << "+" << 1.0f << QSize(10438, 13438) << QSizeF(10438, 13438) << true << true;
    QTest::newRow("after the limit out tries 0.75")
        << page << "+-" << 0.75f << QSize(7828, 10078) << QSizeF(7828, 10078) << false << true;
    QTest::newRow("three out reach 0.25")
        << page << "---" << 0.25f << QSize(2609, 3359) << QSizeF(2609, 3359) << false << false;
    QTest::newRow("out stops at 0.25")
        << page << "-----" << 0.25f << QSize(2609, 3359) << QSizeF(2609, 3359) << false << false;
    QTest::newRow("out and back in") << page << "--++" << 1.0f << QSize(10438, 13438) << QSizeF(10438, 13438)
                                     << true << true;

    const QSize small(100, 100);  // base 1438
    QTest::newRow("twelve in reach 4.0")
        << small << QString(12, '+') << 4.0f << QSize(5752, 5752) << QSizeF(5752, 5752) << false << false;
    QTest::newRow("in stops at 4.0") << small << QString(14, '+') << 4.0f << QSize(5752, 5752)
                                     << QSizeF(5752, 5752) << false << false;
    QTest::newRow("four in and four out return exactly")
        << small << "++++----" << 1.0f << QSize(1438, 1438) << QSizeF(1438, 1438) << false << false;

    // 4438 twips: 2.5 fits, 2.75 does not; the canvas stays as drawn at 2.5.
    QTest::newRow("limit after several steps keeps the last canvas")
        << QSize(300, 300) << QString(7, '+') << 1.0f << QSize(4438, 4438) << QSizeF(11095, 11095) << true
        << true;

    // Already over the limit at 1.0: the bitmap stays at its own size.
    QTest::newRow("page over the limit keeps its own size")
        << QSize(1000, 1000) << "" << 1.0f << QSize(14938, 14938) << QSizeF(15000, 15000) << true << true;
    QTest::newRow("page over the limit still zooms out")
        << QSize(1000, 1000) << "-" << 0.75f << QSize(11203, 11203) << QSizeF(11203, 11203) << true << true;
}

void TestZoom::zoomSteps()
{
    QFETCH(QSize, bitmap);
    QFETCH(QString, presses);
    QFETCH(float, zoom);
    QFETCH(QSize, zoomSize);
    QFETCH(QSizeF, canvas);
    QFETCH(bool, hEnabled);
    QFETCH(bool, vEnabled);

    PreviewFixture fx;
    QVERIFY(fx.showPage(DrawPage(bitmap.width(), bitmap.height())));
    Press(*fx.form, presses);

    PreviewWindow& form = *fx.form;
    QCOMPARE(form.pageView().zoom(), zoom);
    QCOMPARE(QSize(form.pageView().zoomWidth(), form.pageView().zoomHeight()), zoomSize);
    QCOMPARE(QSizeF(form.pagePicture()->widthTwips(), form.pagePicture()->heightTwips()), canvas);
    QCOMPARE(form.horizontalBar()->isEnabled(), hEnabled);
    QCOMPARE(form.verticalBar()->isEnabled(), vEnabled);
    // Every accepted step, and the fall-back, puts the page at the top-left.
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));
    QCOMPARE(form.horizontalBar()->value(), 0);
    QCOMPARE(form.verticalBar()->value(), 0);
    QCOMPARE(fx.dialogs.texts(), QStringList());
}

void TestZoom::limitKeepsTheCanvas()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QVERIFY(fx.showPage(DrawPage(700, 900)));
    form.pagePressed(1, 0, 1500, 1500);
    form.pageDragged(1, 0, 1000, 1200);
    QCOMPARE(fx.pagePosition(), QPointF(-500, -300));
    const QImage before = form.pagePicture()->drawing();

    QTest::mouseClick(form.zoomInButton(), Qt::LeftButton);

    QCOMPARE(form.pageView().zoom(), 1.0f);
    QCOMPARE(form.pagePicture()->drawing(), before);
    QCOMPARE(form.pagePicture()->widthTwips(), 10438.0);
    QCOMPARE(fx.pagePosition(), QPointF(0, 0));
    // The next press out tries 0.75, and repaints.
    QTest::mouseClick(form.zoomOutButton(), Qt::LeftButton);
    QCOMPARE(form.pageView().zoom(), 0.75f);
    QVERIFY(form.pagePicture()->drawing() != before);
}

void TestZoom::redrawScalesTheUnscaledPage()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    QImage page(700, 900, QImage::Format_RGB32);
    page.fill(Qt::blue);
    QPainter(&page).fillRect(350, 0, 350, 900, Qt::green);
    QVERIFY(fx.showPage(page));

    // The holder keeps the page as handed over; the canvas only its drawn copy.
    QCOMPARE(form.fullSizePage()->picture(), page);
    QCOMPARE(form.fullSizePage()->widthTwips(), 10500.0);
    QCOMPARE(form.fullSizePage()->heightTwips(), 13500.0);
    QVERIFY(form.fullSizePage()->isHidden());
    QVERIFY(!form.pagePicture()->hasPicture());
    QCOMPARE(form.pagePicture()->backColor(), QColor(255, 255, 255));

    Press(form, "--");  // 0.5: 5219 x 6719 twips
    const QImage drawn = form.pagePicture()->drawing();
    QCOMPARE(drawn.size(), QSize(348, 448));
    // The source is the base size, so the split at 350 of 695.9 px lands at 175 of
    // 347.9 px.
    QCOMPARE(drawn.pixel(100, 200) | 0xff000000u, QColor(Qt::blue).rgb());
    QCOMPARE(drawn.pixel(173, 200) | 0xff000000u, QColor(Qt::blue).rgb());
    QCOMPARE(drawn.pixel(177, 200) | 0xff000000u, QColor(Qt::green).rgb());
    QCOMPARE(drawn.pixel(340, 440) | 0xff000000u, QColor(Qt::green).rgb());
    // Zooming back in draws from the unscaled page again, not from the smaller copy.
    Press(form, "++");
    QCOMPARE(form.pagePicture()->drawing().size(), QSize(696, 896));
    QCOMPARE(form.pagePicture()->drawing().pixel(348, 10) | 0xff000000u, QColor(Qt::blue).rgb());
    QCOMPARE(form.pagePicture()->drawing().pixel(352, 10) | 0xff000000u, QColor(Qt::green).rgb());
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestZoom)
#include "test_zoom.moc"
