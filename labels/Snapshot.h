#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <future>
#include <memory>

namespace vennamor {

class WordDocument;

// Where the page picture comes from: the document that rendered it, or a double in
// tests. Never the system clipboard: it is the whole display's, and whatever another
// program (a clipboard manager) does with it must neither hold up a run nor stand in
// for the page.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // The page picture; format 0 takes whatever picture form there is.
    // Throws when there is none.
    virtual QImage picture(qint32 format) = 0;
};

// The picture that the document's last CopyAsPicture made.
class DocumentPicture : public PictureSource {
public:
    explicit DocumentPicture(std::shared_ptr<WordDocument> document) : mDocument(std::move(document)) {}
    QImage picture(qint32 format) override;

private:
    std::shared_ptr<WordDocument> mDocument;
};

// Asks `source` up to 1000 times, back to back, for its picture; the first answer
// without an error is the result. A null image when every attempt failed.
// Reports nothing.
QImage TakePagePicture(qint32 format, PictureSource& source);

// The snapshot file: TempFilePath(RunFileNames::kSnapshot).
QString SnapshotPath();

// Renders the first page of the document at `inFile` through a word processor of
// its own into the snapshot file, as a Windows bitmap. Reports its own errors under
// `procedurePath` (the lines are in GenerationLines.h) and goes on with its next
// step; a step that fails only because an earlier one did is not reported again.
// True when the snapshot file was written.
//
// For a screen of more device pixels than logical ones (`screenRatio` above 1), the
// same office also renders the page at that ratio into `screenPage`, for the preview
// to show sharp at the snapshot's logical size; the snapshot file is as ever. When that
// render fails, `screenPage` stays null and the preview shows the snapshot.
bool SavePageBitmap(const QString& inFile, const QString& procedurePath, qreal screenRatio = 1.0,
                    QImage* screenPage = nullptr);

// The page of a run, rendered once by the office that filled the document, from the
// document as it is open there. The office's picture is decoded, and the snapshot
// file's bitmap made of it, away from the thread of the run while the office goes
// on with the run's next calls.
struct RenderedPage {
    struct Pictures {
        QImage screen;          // at the screen's pixel ratio, as its device pixel ratio
        QByteArray bitmap;      // the snapshot file's bytes, at the snapshot's resolution
        QString bitmapFailure;  // why there are none
    };
    std::shared_future<Pictures> pictures;  // valid unless the render failed
    std::exception_ptr failure;             // the render's

    // The page for the screen, once decoded; null when there is none.
    QImage picture() const;
};

// Renders the first page of `document` at the snapshot's resolution times
// `screenRatio` (at least 1). Never throws: a failure is kept for the snapshot's
// report.
RenderedPage RenderPage(WordDocument& document, qreal screenRatio);

// The snapshot file of a page rendered already, with the steps and lines of
// SavePageBitmap under `procedurePath`: the render's failure is reported as the
// picture's copy, and the file holds the page at the snapshot's resolution (the
// render scaled down when it was made for a sharper screen). Goes on after a failed
// step, as SavePageBitmap does. True when the snapshot file was written.
bool SaveRenderedPage(const RenderedPage& page, const QString& procedurePath);

}  // namespace vennamor
