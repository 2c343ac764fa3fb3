// The hand cursor file and the window pointer.
#include "common/AppError.h"
#include "support/TestEnvironment.h"
#include "widgets/HandCursor.h"
#include "widgets/Pointer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <QtEndian>
#include <QtTest>

namespace vennamor {

namespace {
// Appends `v` low byte first, the byte order of cursor files, whatever the order of the machine
// running the test: 0x0102 becomes 02 01.
void Put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
// The low half goes first and Put16 orders the bytes within each half, so the whole value is
// little-endian: 40 becomes 28 00 00 00.
void Put32(QByteArray& b, quint32 v)
{
    Put16(b, quint16(v & 0xFFFF));
    Put16(b, quint16(v >> 16));
}

// A cursor file with one 32 x 32 picture at 32 bits per pixel: the left half red,
// the right half transparent.
QByteArray MakeCursor(quint16 hotX, quint16 hotY, quint16 type = 2, quint16 count = 1)
{
    const int size = 32;
    QByteArray image;
    Put32(image, 40);        // header size
    Put32(image, size);      // width
    Put32(image, size * 2);  // height: colours and mask
    Put16(image, 1);         // planes
    Put16(image, 32);        // bits per pixel
    Put32(image, 0);         // no compression
    // Bytes of colours and mask together: 32 * 32 * 4 + 32 * 4 = 4224.
    Put32(image, size * size * 4 + size * 4);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    // The low byte goes out first, so 0xFFFF0000 lands as 00 00 FF FF: blue, green, red, alpha.
    // Every row is the same, so these pixels can't show whether a reader turns the picture upside
    // down.
    for (int y = 0; y < size; ++y)  // bottom-up rows, BGRA
        for (int x = 0; x < size; ++x)
            Put32(image, x < size / 2 ? 0xFFFF0000u : 0x00000000u);
    // One bit per pixel, 4 bytes per row of 32, all zero: the transparency of the right half comes
    // from the alpha bytes alone.
    image.append(QByteArray(size * 4, '\0'));  // AND mask

    QByteArray file;
    Put16(file, 0);
    Put16(file, type);
    Put16(file, count);
    file.append(char(size)).append(char(size)).append('\0').append('\0');
    Put16(file, hotX);
    Put16(file, hotY);
    Put32(file, quint32(image.size()));
    // Where the picture starts: 6 bytes of file header plus one 16-byte directory entry. It holds
    // for a single entry, which is written even when `count` is 0.
    Put32(file, 22);
    return file + image;
}

QByteArray PngBytes()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

class TestCursor : public QObject {
    Q_OBJECT

private slots:
    void hotSpot_data();
    void hotSpot();
    void notACursor_data();
    void notACursor();
    void missingFileFails();
    void shippedHandCursorLoads();
    void pointer();

private:
    // Every call overwrites the same file, so load the cursor before writing the next one. `f`
    // closes as the function returns, which puts the bytes on disk before the caller opens the
    // path.
    QString writeTemp(const QByteArray& bytes)
    {
        const QString path = mEnv.tempFolder() + "/HAND-M.CUR";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    TestEnvironment mEnv;
};

void TestCursor::hotSpot_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("fingertip") << 9 << 2;
    QTest::newRow("corner") << 0 << 0;
    QTest::newRow("far corner") << 31 << 31;
    QTest::newRow("high bytes matter") << 3 << 20;
}

// The hot spot is checked twice, as parsed from the bytes and as carried by the cursor loaded from
// disk.
void TestCursor::hotSpot()
{
    QFETCH(int, x);
    QFETCH(int, y);
    const QByteArray bytes = MakeCursor(quint16(x), quint16(y));
    QCOMPARE(CursorHotSpot(bytes), QPoint(x, y));

    const QCursor cursor = LoadCursorFile(writeTemp(bytes));
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(x, y));
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), QSize(32, 32));
    // Columns 0 to 15 are red and 16 to 31 transparent, so x = 4 and x = 28 sample one half each.
    QCOMPARE(picture.pixelColor(4, 4), QColor(255, 0, 0));
    QCOMPARE(picture.pixelColor(28, 4).alpha(), 0);
}

void TestCursor::notACursor_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text") << QByteArray("this is no cursor, only some text in a file");
    QTest::newRow("PNG picture") << PngBytes();
    QTest::newRow("icon, not cursor") << MakeCursor(1, 1, 1);
    QTest::newRow("no pictures") << MakeCursor(1, 1, 2, 0);
    // One byte less than the 22 of the header and directory entry.
    QTest::newRow("header only") << MakeCursor(1, 1).left(21);
    // Both headers are whole here (22 + 40 = 62 bytes), but only 38 bytes of pixels follow.
    QTest::newRow("picture cut short") << MakeCursor(1, 1).left(100);
    // x = 40 lies past the last column, 31, of an otherwise well-formed file.
    QTest::newRow("hot spot outside") << MakeCursor(40, 3);
}

// Passes only if the loader throws an AppError that has a description; returning a cursor reaches
// QFAIL.
void TestCursor::notACursor()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeTemp(bytes);
    try {
        LoadCursorFile(path);
        QFAIL("loaded a file that is no cursor");
    } catch (const AppError& e) {
        QVERIFY(!e.description().isEmpty());
    }
}

void TestCursor::missingFileFails()
{
    const QString path = mEnv.tempFolder() + "/nothing.cur";
    try {
        LoadCursorFile(path);
        QFAIL("loaded a missing file");
    } catch (const AppError& e) {
        // The message has to name the file that could not be loaded.
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
    }
}

void TestCursor::shippedHandCursorLoads()
{
    // The file is committed and shipped: a tree without it is broken, not a case to skip.
    QVERIFY2(!SourceDir().isEmpty(), "VENNAMOR_SOURCE_DIR is not set");
    const QString path = SourceDir() + "/resources/HAND-M.CUR";
    QVERIFY2(QFile::exists(path), qPrintable(path + " is missing"));
    const QCursor hand = LoadCursorFile(path);
    QCOMPARE(hand.shape(), Qt::BitmapCursor);
    QVERIFY(!hand.pixmap().isNull());
    // The rectangle leaves out its far edges: for a picture 32 wide, x may run from 0 to 31.
    QVERIFY(QRect(QPoint(0, 0), hand.pixmap().size()).contains(hand.hotSpot()));
}

void TestCursor::pointer()
{
    QWidget window;
    const QCursor hand = LoadCursorFile(writeTemp(MakeCursor(9, 2)));

    ApplyPointer(&window, MousePointer::Hourglass, hand);
    QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
    ApplyPointer(&window, MousePointer::Custom, hand);
    QCOMPARE(window.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(window.cursor().hotSpot(), QPoint(9, 2));
    ApplyPointer(&window, MousePointer::Default, hand);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    // Moves the window off the arrow set just before; otherwise the last check would pass even if
    // the Custom call did nothing.
    ApplyPointer(&window, MousePointer::Hourglass, std::nullopt);
    ApplyPointer(&window, MousePointer::Custom, std::nullopt);  // no hand loaded: the arrow
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestCursor)
#include "test_cursor.moc"
