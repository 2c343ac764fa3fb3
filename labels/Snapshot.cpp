#include "labels/Snapshot.h"

#include "common/AppError.h"
#include "common/FileHelpers.h"
#include "common/Routine.h"
#include "common/RunFiles.h"
#include "common/TempFolder.h"
#include "labels/GenerationLines.h"
#include "labels/ObjectChecks.h"
#include "labels/WordApplication.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <memory>

namespace vennamor {

QImage SystemClipboard::picture(qint32 format)
{
    if (format != 0)
        throw AppError(QStringLiteral("Clipboard format %1 is not available").arg(format));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw AppError(QStringLiteral("There is no clipboard"));
    QImage image = clipboard->image();
    if (image.isNull())
        throw AppError(QStringLiteral("The clipboard holds no picture"));
    return image;
}

QImage GetClipboardPicture(qint32 format, ClipboardSource& clipboard)
{
    for (qint32 attempt = 0; attempt < 1000; ++attempt) {
        try {
            return clipboard.picture(format);
        } catch (...) {
            // The clipboard may be busy with its owner; ask again at once.
        }
    }
    return QImage();
}

QImage GetClipboardPicture(qint32 format)
{
    SystemClipboard clipboard;
    return GetClipboardPicture(format, clipboard);
}

QString SnapshotPath()
{
    return TempFilePath(QStringLiteral("temp.bmp"));
}

namespace {

void SavePicture(const QImage& picture, const QString& path)
{
    if (picture.isNull())
        throw AppError(QStringLiteral("The clipboard gave no picture"));
    // Another user's file or a link at the picture's name in a shared folder is
    // neither written through nor replaced.
    if (const QString why = WhyNotToUse(path); !why.isEmpty())
        throw AppError(QStringLiteral("The page picture %1 is not replaced: %2.").arg(path, why));
    // Written beside it and renamed into place: an older picture is replaced as a
    // directory entry, and no cut-off picture is ever found under the name.
    // The bitmap is made in memory first, so that writing it is one checked call
    // whose failure has the system's reason (a full disk says so).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(picture))
        throw AppError(QStringLiteral("Cannot save %1: %2").arg(path, writer.errorString()));
    try {
        ReplaceFileWith(bytes, path);
    } catch (const AppError&) {
        // The older page must not be shown as this one.
        DeleteOwnFile(path);
        throw;
    }
}

}  // namespace

void SaveDocAsJPG(const QString& inFile, const QString& procedurePath, ClipboardSource& clipboard)
{
    using namespace SnapshotLines;
    Routine routine(procedurePath);
    std::unique_ptr<WordApplication> app;
    std::shared_ptr<WordDocument> doc;

    routine.step(kStartWord, [&] { app = CurrentWordFactory()(); });
    routine.step(kOpen, [&] { doc = Started(app).Documents.Open(inFile); });
    routine.step(kCopyAsPicture, [&] { Opened(doc).Range().CopyAsPicture(); });
    routine.step(kSavePicture, [&] { SavePicture(GetClipboardPicture(0, clipboard), SnapshotPath()); });
    routine.step(kClose, [&] { Opened(Started(app).ActiveDocument()).Close(qint16(0)); });
    routine.step(kQuit, [&] { Started(app).quit(); });
}

void SaveDocAsJPG(const QString& inFile, const QString& procedurePath)
{
    SystemClipboard clipboard;
    SaveDocAsJPG(inFile, procedurePath, clipboard);
}

}  // namespace vennamor
