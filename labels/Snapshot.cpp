#include "labels/Snapshot.h"

#include "common/AppError.h"
#include "common/FileHelpers.h"
#include "common/Routine.h"
#include "common/RunFileNames.h"
#include "common/RunFiles.h"
#include "common/TempFolder.h"
#include "labels/GenerationLines.h"
#include "labels/Logging.h"
#include "labels/ObjectChecks.h"
#include "labels/PressDeadline.h"
#include "labels/RunFileUse.h"
#include "labels/WordApplication.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <memory>

namespace vennamor {

QImage DocumentPicture::picture(qint32 format)
{
    if (format != 0)
        throw AppError(QStringLiteral("Picture format %1 is not available").arg(format));
    QImage image = Opened(mDocument).CopiedPicture();
    if (image.isNull())
        throw AppError(QStringLiteral("The document holds no picture of its page"));
    return image;
}

QImage TakePagePicture(qint32 format, PictureSource& source)
{
    for (qint32 attempt = 0; attempt < 1000; ++attempt) {
        try {
            return source.picture(format);
        } catch (...) {
            // Asked again at once: a double in tests may give it late; the
            // document's own picture is there at the first request or not at all.
        }
    }
    return QImage();
}

QString SnapshotPath()
{
    return TempFilePath(RunFileNames::kSnapshot);
}

namespace {

// Another user's file or a link at the picture's name in a shared folder is neither
// written through nor replaced; the user's own picture at the name is not ours to
// replace either.
void RefuseUnlessRunsToWrite(const QString& path)
{
    if (const WhyNot why = WhyNotRunsToWrite(path))
        throw AppError(QStringLiteral("The page picture %1 is not replaced: %2.").arg(path, *why));
}

// Written beside it and renamed into place: an older picture is replaced as a
// directory entry, and no cut-off picture is ever found under the name.
void WriteBitmap(const QByteArray& bytes, const QString& path)
{
    try {
        ReplaceFileWith(bytes, path);
        RecordMadeFile(path);
    } catch (const AppError&) {
        // The older page must not be shown as this one.
        DeleteOwnFile(path);
        throw;
    }
}

void SavePicture(const QImage& picture, const QString& path)
{
    if (picture.isNull())
        throw AppError(QStringLiteral("The clipboard gave no picture"));
    RefuseUnlessRunsToWrite(path);
    // The bitmap is made in memory first, so that writing it is one checked call
    // whose failure has the system's reason (a full disk says so).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(picture))
        throw AppError(QStringLiteral("Cannot save %1: %2").arg(path, writer.errorString()));
    WriteBitmap(bytes, path);
}

// The bitmap made ahead of time (empty, with `failure`, when it could not be made).
void SaveBitmap(const QByteArray& bytes, const QString& failure, const QString& path)
{
    RefuseUnlessRunsToWrite(path);
    if (bytes.isEmpty())
        throw AppError(QStringLiteral("Cannot save %1: %2").arg(path, failure));
    WriteBitmap(bytes, path);
}

}  // namespace

namespace {

// A sharper page is only a better look of the same page: its failure is no
// failure of the snapshot, and says so in the log alone.
void RenderForScreen(WordDocument& doc, qreal ratio, QImage& page)
{
    try {
        page = doc.Range().ScreenPicture(ratio);
    } catch (const AppError& e) {
        page = QImage();
        qCWarning(LabelsLog, "The page is shown at 80 dpi, not rendered for the screen: %s",
                  qUtf8Printable(e.description()));
    }
}

}  // namespace

bool SavePageBitmap(const QString& inFile, const QString& procedurePath, qreal screenRatio,
                    QImage* screenPage)
{
    using namespace SnapshotLines;
    Routine routine(procedurePath);
    std::unique_ptr<WordApplication> app;
    std::shared_ptr<WordDocument> doc;

    // What a step lacks because an earlier step failed (and said why) is no new
    // fault: it is not reported again.
    const auto unless = [](bool failedBefore, const auto& need) -> decltype(auto) {
        try {
            return need();
        } catch (const AppError& e) {
            if (failedBefore)
                throw FollowOnError(e.description());
            throw;
        }
    };
    // No office is started for a press whose deadline has passed.
    const bool started = routine.step(kStartWord, [&] {
        PressDeadline::ThrowIfPassed();
        app = CurrentWordFactory()();
    });
    const auto word = [&]() -> WordApplication& {
        return unless(!started, [&]() -> WordApplication& { return Started(app); });
    };
    // Read-only: the office then makes no lock file beside the document, so nothing
    // planted at that name in a shared folder is read, followed or written.
    const bool opened = routine.step(kOpen, [&] { doc = word().Documents.Open(inFile, true); });
    const bool copied = routine.step(kCopyAsPicture, [&] {
        unless(!opened, [&]() -> WordDocument& { return Opened(doc); }).Range().CopyAsPicture();
    });
    if (copied && screenPage && screenRatio > 1.0)
        RenderForScreen(Opened(doc), screenRatio, *screenPage);
    bool written = false;
    routine.step(kSavePicture, [&] {
        DocumentPicture source(doc);
        const QImage picture = TakePagePicture(0, source);
        if (picture.isNull() && !copied)
            throw FollowOnError(QStringLiteral("The clipboard gave no picture"));
        SavePicture(picture, SnapshotPath());
        written = true;
    });
    routine.step(kClose, [&] {
        const std::shared_ptr<WordDocument> active = unless(!opened, [&] { return word().ActiveDocument(); });
        Opened(active).Close(qint16(0));
    });
    routine.step(kQuit, [&] { word().quit(); });
    return written;
}

namespace {

// The page at the snapshot's resolution: the render itself at a pixel ratio of 1.
QImage SnapshotOf(const QImage& rendered)
{
    const qreal ratio = rendered.devicePixelRatio();
    if (rendered.isNull() || ratio <= 1.0)
        return rendered;
    const QSize size(qRound(rendered.width() / ratio), qRound(rendered.height() / ratio));
    QImage snapshot = rendered.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    snapshot.setDevicePixelRatio(1.0);
    return snapshot;
}

RenderedPage::Pictures Decoded(const QByteArray& png, qreal ratio)
{
    RenderedPage::Pictures pictures;
    if (!pictures.screen.loadFromData(png, "PNG") || pictures.screen.isNull()) {
        pictures.screen = QImage();
        return pictures;
    }
    pictures.screen.setDevicePixelRatio(ratio);
    QBuffer buffer(&pictures.bitmap);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(SnapshotOf(pictures.screen))) {
        pictures.bitmap.clear();
        pictures.bitmapFailure = writer.errorString();
    }
    return pictures;
}

}  // namespace

QImage RenderedPage::picture() const
{
    return pictures.valid() ? pictures.get().screen : QImage();
}

RenderedPage RenderPage(WordDocument& document, qreal screenRatio)
{
    const qreal ratio = std::max<qreal>(1.0, screenRatio);
    RenderedPage page;
    try {
        const QByteArray png = document.Range().ScreenPng(ratio);
        page.pictures = std::async(std::launch::async, [png, ratio] { return Decoded(png, ratio); }).share();
    } catch (...) {
        page.failure = std::current_exception();
    }
    return page;
}

bool SaveRenderedPage(const RenderedPage& page, const QString& procedurePath)
{
    using namespace SnapshotLines;
    Routine routine(procedurePath);
    const bool copied = routine.step(kCopyAsPicture, [&] {
        if (page.failure)
            std::rethrow_exception(page.failure);
        if (page.picture().isNull())
            throw AppError(QStringLiteral("The word processor gave no picture of the page"));
    });
    bool written = false;
    routine.step(kSavePicture, [&] {
        if (!copied)
            throw FollowOnError(QStringLiteral("The clipboard gave no picture"));
        const RenderedPage::Pictures& pictures = page.pictures.get();
        SaveBitmap(pictures.bitmap, pictures.bitmapFailure, SnapshotPath());
        written = true;
    });
    return written;
}

}  // namespace vennamor
