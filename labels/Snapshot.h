#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

namespace vennamor {

// Where the page picture comes from: the system clipboard, or a double in tests.
class ClipboardSource {
public:
    virtual ~ClipboardSource() = default;
    // The clipboard's picture; format 0 takes whatever picture form it offers.
    // Throws when the clipboard gives none.
    virtual QImage picture(qint32 format) = 0;
};

// QGuiApplication's clipboard.
class SystemClipboard : public ClipboardSource {
public:
    QImage picture(qint32 format) override;
};

// Asks `clipboard` up to 1000 times, back to back, for its picture; the first
// answer without an error is the result. A null image when every attempt failed.
// Reports nothing.
QImage GetClipboardPicture(qint32 format, ClipboardSource& clipboard);
QImage GetClipboardPicture(qint32 format);

// The snapshot file: TempFilePath("temp.bmp").
QString SnapshotPath();

// Renders the first page of the document at `inFile` through a word processor of
// its own and the clipboard into the snapshot file, as a Windows bitmap. Reports its
// own errors under `procedurePath` (the lines are in GenerationLines.h) and goes on
// with its next step.
void SaveDocAsJPG(const QString& inFile, const QString& procedurePath, ClipboardSource& clipboard);
void SaveDocAsJPG(const QString& inFile, const QString& procedurePath);

}  // namespace vennamor
