#pragma once

#include <QByteArray>
#include <QCursor>
#include <QPoint>
#include <QString>

namespace vennamor {

// The hot spot of a Windows cursor file (.cur): the two 16-bit little-endian values
// at bytes 10 and 12, the first directory entry. Throws AppError when the bytes are
// no cursor file.
QPoint CursorHotSpot(const QByteArray& curFile);

// Loads a .cur file as a cursor with its hot spot. Throws AppError with a
// description when the file cannot be read or is no valid cursor.
QCursor LoadCursorFile(const QString& path);

}  // namespace vennamor
