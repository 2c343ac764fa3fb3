// The program's own data as the build embeds it and puts it beside the programs: the
// label template's and the icons' bytes, the icons, the hand cursor and the label
// picture. None of it needs the office.
#include "labels/TemplateResource.h"
#include "support/Checks.h"
#include "support/TestEnvironment.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <cstdlib>

// Qt's resource macros declare the functions they call where they stand, so they are
// used at global scope.
static void UnloadProgramResources()
{
    Q_CLEANUP_RESOURCE(vennamor);
}

static void LoadProgramResources()
{
    Q_INIT_RESOURCE(vennamor);
}

namespace vennamor {

namespace {

QString SourceFile(const QString& relative)
{
    return SourceDir() + QLatin1Char('/') + relative;
}

}  // namespace

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void resourcesAreEmbedded_data();
    void resourcesAreEmbedded();
    void readTemplateResource();

    void icons_data();
    void icons();
    void scalableIconIsTheSameArtwork_data();
    void scalableIconIsTheSameArtwork();
    void handCursor();
    void labelPicture();
};

// ---------------------------------------------------------------- the embedded bytes

void ArtworkTest::resourcesAreEmbedded_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("committed");
    QTest::newRow("template") << ":/CUSTOM/101"
                              << "resources/template/labels.dot";
    for (int size : {32, 48, 128, 256})
        QTest::addRow("icon %d", size) << QStringLiteral(":/icons/vennamor-%1.png").arg(size)
                                       << QStringLiteral("resources/icons/vennamor-%1.png").arg(size);
}

void ArtworkTest::resourcesAreEmbedded()
{
    QFETCH(QString, resource);
    QFETCH(QString, committed);
    const QByteArray expected = ReadBytes(SourceFile(committed));
    QVERIFY(!expected.isEmpty());
    QVERIFY2(QFile::exists(resource), "linking the resource library did not register it");
    QCOMPARE(ReadBytes(resource), expected);
}

void ArtworkTest::readTemplateResource()
{
    QCOMPARE(ReadTemplateResource(), ReadBytes(SourceFile(QStringLiteral("resources/template/labels.dot"))));

    // Without the resources the reader says what is missing instead of giving nothing.
    UnloadProgramResources();
    const QString description = ErrorOf([] { ReadTemplateResource(); });
    LoadProgramResources();
    QVERIFY2(description.contains(QLatin1String("label template")), qPrintable(description));
    QVERIFY(QFile::exists(QStringLiteral(":/CUSTOM/101")));
}

// ---------------------------------------------------------------- the artwork

void ArtworkTest::icons_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QString>("file");
    const QString embedded = QStringLiteral(":/icons/vennamor-%1.png");
    // The sizes the desktop's menus and task bars ask for besides, installed only.
    const QString committed = SourceFile(QStringLiteral("resources/icons/vennamor-%1.png"));
    QTest::newRow("16, 32-bit") << 16 << true << committed.arg(16);
    QTest::newRow("24, 32-bit") << 24 << true << committed.arg(24);
    QTest::newRow("32, 24-bit") << 32 << false << embedded.arg(32);
    QTest::newRow("48, 32-bit") << 48 << true << embedded.arg(48);
    QTest::newRow("64, 32-bit") << 64 << true << committed.arg(64);
    QTest::newRow("128, 32-bit") << 128 << true << embedded.arg(128);
    QTest::newRow("256, 32-bit") << 256 << true << embedded.arg(256);
}

void ArtworkTest::icons()
{
    QFETCH(int, size);
    QFETCH(bool, alpha);
    QFETCH(QString, file);
    const QImage icon(file);
    QCOMPARE(icon.size(), QSize(size, size));
    QCOMPARE(icon.hasAlphaChannel(), alpha);
    if (alpha) {
        // rounded tile: the corners show through, the middle does not
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
}

void ArtworkTest::scalableIconIsTheSameArtwork_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

// The scalable icon, drawn at a size, shows the picture of that size: no pixel of
// any channel further off than the edges' smoothing may make it. Compared as
// premultiplied, so that the colour of an almost transparent edge pixel, which the
// files round away, does not count.
void ArtworkTest::scalableIconIsTheSameArtwork()
{
    QFETCH(int, size);
    QSvgRenderer svg(SourceFile(QStringLiteral("resources/icons/vennamor.svg")));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBoxF(), QRectF(0, 0, 256, 256));
    QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    const QImage png = QImage(SourceFile(QStringLiteral("resources/icons/vennamor-%1.png").arg(size)))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(png.size(), drawn.size());
    int worst = 0;
    QPoint where;
    for (int y = 0; y < size; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(png.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const int off =
                std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                          std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            if (off > worst) {
                worst = off;
                where = QPoint(x, y);
            }
        }
    }
    QVERIFY2(
        worst <= 8,
        qPrintable(
            QStringLiteral("a channel differs by %1 at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
}

void ArtworkTest::handCursor()
{
    const QByteArray cur = ReadBytes(SourceFile(QStringLiteral("resources/HAND-M.CUR")));
    QVERIFY(cur.size() > 22);
    // The build puts it beside the programs, where they look for it.
    QCOMPARE(ReadBytes(QCoreApplication::applicationDirPath() + QStringLiteral("/HAND-M.CUR")), cur);

    // Offsets come from the file: one past its end reads as all ones, which no check
    // below expects, instead of reading past the buffer.
    auto u16 = [&](qint64 at) {
        return at >= 0 && at + 2 <= cur.size() ? qFromLittleEndian<quint16>(cur.constData() + at)
                                               : quint16(~0);
    };
    auto u32 = [&](qint64 at) {
        return at >= 0 && at + 4 <= cur.size() ? qFromLittleEndian<quint32>(cur.constData() + at)
                                               : quint32(~0u);
    };
    QCOMPARE(u16(0), quint16(0));
    QCOMPARE(u16(2), quint16(2));  // a cursor, not an icon
    QCOMPARE(u16(4), quint16(1));
    QCOMPARE(quint8(cur[6]), quint8(32));
    QCOMPARE(quint8(cur[7]), quint8(32));
    const quint32 offset = u32(18);
    QCOMPARE(qint64(offset) + u32(14), qint64(cur.size()));
    QCOMPARE(u32(offset), quint32(40));       // BITMAPINFOHEADER
    QCOMPARE(u32(offset + 8), quint32(64));   // pixels and mask
    QCOMPARE(u16(offset + 14), quint16(32));  // BGRA

    const QImage image = QImage::fromData(cur, "cur");
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(image.hasAlphaChannel());

    // The AND mask lets the screen through exactly where the picture is transparent.
    const int mask = int(offset) + 40 + 32 * 32 * 4;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool through = quint8(cur[mask + (31 - y) * 4 + x / 8]) & (0x80 >> (x % 8));
            QVERIFY2(through == (qAlpha(image.pixel(x, y)) == 0),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }

    // The hot spot is the fingertip: on the hand, at its very top.
    const QPoint hot(u16(10), u16(12));
    QVERIFY2(qAlpha(image.pixel(hot)) > 128, "the hot spot is off the hand");
    int top = 32;
    for (int y = 0; y < 32 && top == 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                top = y;
                break;
            }
    QCOMPARE(hot.y(), top);
}

void ArtworkTest::labelPicture()
{
    QImageReader reader(SourceFile(QStringLiteral("resources/template/label-picture.jpg")));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage picture = reader.read();
    QCOMPARE(picture.size(), QSize(88, 186));
    // Light, so it never competes with the text beside it, yet not blank.
    double sum = 0;
    double darkest = 1;
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const double l = QColor(picture.pixel(x, y)).lightnessF();
            sum += l;
            darkest = qMin(darkest, l);
            drawn += l < 0.95;
        }
    QVERIFY2(sum / (88 * 186) > 0.85, qPrintable(QString::number(sum / (88 * 186))));
    QVERIFY2(darkest > 0.5, qPrintable(QString::number(darkest)));
    QVERIFY2(drawn > 88 * 186 / 20, qPrintable(QString::number(drawn)));
}

}  // namespace vennamor

QTEST_MAIN(vennamor::ArtworkTest)
#include "test_artwork.moc"
