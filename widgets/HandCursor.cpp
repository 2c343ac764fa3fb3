/*
 * Reads a cursor file whole, takes the hot spot from its bytes and the picture from Qt's image
 * reader, and joins the two once both have passed their checks. A failed check throws AppError.
 */
#include "widgets/HandCursor.h"

#include "common/AppError.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

namespace vennamor {

namespace {
// The caller makes sure that at + 1 is inside. The quint8 casts keep bytes from 0x80 up from
// turning negative: 05 01 gives 261.
quint16 Le16(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}
}  // namespace

QPoint CursorHotSpot(const QByteArray& curFile)
{
    // Header: reserved 0, type 2 (cursor), image count; then the first 16-byte
    // directory entry, whose bytes 4 and 6 (file bytes 10 and 12) are the hot spot.
    if (curFile.size() < 22 || Le16(curFile, 0) != 0 || Le16(curFile, 2) != 2 || Le16(curFile, 4) < 1)
        throw AppError(QStringLiteral("Invalid cursor file"));
    return QPoint(Le16(curFile, 10), Le16(curFile, 12));
}

QCursor LoadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const QPoint hotSpot = CursorHotSpot(bytes);
    const QImage picture = QImage::fromData(bytes, "cur");
    if (picture.isNull())
        throw AppError(QStringLiteral("Invalid picture: %1 is no cursor").arg(path));
    // Positions count from 0: a picture 32 pixels wide allows 0 to 31.
    if (hotSpot.x() >= picture.width() || hotSpot.y() >= picture.height())
        throw AppError(QStringLiteral("Invalid cursor file: the hot spot of %1 lies outside it").arg(path));
    return QCursor(QPixmap::fromImage(picture), hotSpot.x(), hotSpot.y());
}

}  // namespace vennamor
