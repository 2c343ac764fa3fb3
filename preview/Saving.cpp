#include "preview/PreviewWindow.h"

#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/FileHelpers.h"
#include "common/HeldDocument.h"
#include "common/Routine.h"
#include "common/TempFolder.h"
#include "common/posix/SystemReason.h"
#include "preview/PreviewWindowReportSites.h"
#include "widgets/Dialogs.h"

#include <QGuiApplication>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

// The name of the window's document must still lead to the file its run made and
// holds: one put in its place (a link to another file) is no sheet of ours, and the
// office, which opens the document by its name, would take it.
void CheckIsTheDocumentShown(const HeldDocument& document)
{
    if (!document.holdsAt())
        throw AppError(QStringLiteral("The label document %1 is not the file this window shows any more "
                                      "(it was removed or replaced), so it is not used.")
                           .arg(document.path()));
}

// The window's document by the descriptor its run keeps, so that a name changed
// after the check above still gives the sheet shown.
posix::UniqueFd ShownDocument(const HeldDocument& document)
{
    CheckIsTheDocumentShown(document);
    posix::UniqueFd fd = document.duplicate();
    if (!fd.isOpen())
        throw AppError(QStringLiteral("The label document %1 cannot be read: %2")
                           .arg(document.path(), posix::SystemReason(errno)));
    return fd;
}

// An empty document is no sheet (an office that called a save done that wrote
// nothing): saving it, or a PDF of it, is an error, never "Done.". A document that
// cannot be read fails in the copy or the export itself.
void CheckSheetToSave(int fd, const QString& document)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        throw AppError(
            QStringLiteral("The label document %1 is empty: there is no sheet to save.").arg(document));
}

const QString kWordType = QStringLiteral("Word Files (*.doc)");
const QString kPdfType = QStringLiteral("PDF Files (*.pdf)");

// A PDF when the PDF type was chosen, or when the name says so whatever the type.
bool IsPdfChoice(const QString& type, const QString& path)
{
    return type == kPdfType || path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// With the PDF type chosen, a file name without an ending gets ".pdf", so that the
// file shows in the dialog's own PDF list and opens as a PDF. An ending is what
// follows the name's last dot, when that dot is not its first character: a hidden
// name like ".labels" has none. The Word type keeps the name as typed.
QString WithTypeEnding(const QString& type, const QString& path)
{
    if (type != kPdfType || path.isEmpty())
        return path;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return path;
    return path + (name.endsWith(QLatin1Char('.')) ? QStringLiteral("pdf") : QStringLiteral(".pdf"));
}

}  // namespace

void PreviewWindow::saveToWordFile()
{
    // The button saves the sheet as it is shown: all of it, whichever type.
    SaveResults(kWordType, nullptr);
}

void PreviewWindow::SaveAsPdf()
{
    LabelRange labels = mLabelRange;
    SaveResults(kPdfType, &labels);
}

void PreviewWindow::SaveResults(const QString& selectedType, LabelRange* pdfLabels)
{
    Routine routine(PreviewWindowSites::kSaveToWordFile);
    QString fileName;
    QString title;
    QString filter;
    QString type = selectedType;
    QString chosen;
    QString path;
    bool replace = false;

    routine.step(106, [&] { fileName = QString(); });
    routine.step(108, [&] { title = QStringLiteral("Save File"); });
    routine.step(110, [&] { filter = kWordType + QStringLiteral(";;") + kPdfType; });
    routine.step(112, [&] {
        chosen = CurrentDialogs().saveFileNameAndType(title, filter, fileName, type, pdfLabels);
        // Chosen for this page, whatever comes of the save.
        if (pdfLabels && !chosen.isEmpty())
            mLabelRange = *pdfLabels;
    });
    // As the dialog gives it, but for the ending of the PDF type.
    routine.step(114, [&] { path = WithTypeEnding(type, chosen); });
    if (routine.jumpIf(116, [&] { return path.isEmpty(); }))
        return;
    if (routine.when(118, [&] { return FileExists(path); })) {
        routine.step(120, [&] {
            replace = CurrentDialogs().question(ApplicationTitle(),
                                                QStringLiteral("Are you sure you wish to overwrite ") + path +
                                                    QStringLiteral(" ?"));
        });
        if (routine.jumpIf(122, [&] { return !replace; }))
            return;
        // The old file is not deleted here: the finished copy replaces it, so a copy
        // that fails leaves it as it was.
    } else {
        routine.step(126, [&] { replace = true; });
    }
    if (routine.when(128, [&] { return replace; })) {
        // "Done." only after a copy that succeeded; a failed one has its report.
        if (routine.step(130, [&] {
                const posix::UniqueFd shown = ShownDocument(mDocument);
                const int document = shown.get();
                CheckSheetToSave(document, mDocument.path());
                // Before the office's work for a PDF: a target that is no file is refused.
                CheckSaveTarget(path);
                if (IsPdfChoice(type, path))
                    SavePdf(path, pdfLabels ? *pdfLabels : LabelRange());
                else
                    CopyWholeFile(document, mDocument.path(), path);
            }))
            routine.step(132, [&] { MsgBox(QStringLiteral("Done.")); });
    }
}

void PreviewWindow::ExportPdf(const QString& pdf, const LabelRange& labels)
{
    if (!mPdfExport)
        throw AppError(QStringLiteral("There is no word processor to make the PDF file with."));
    CheckIsTheDocumentShown(mDocument);
    // The office takes a few seconds to start and export.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    mPdfExport(mDocument.path(), pdf, labels);
}

void PreviewWindow::SavePdf(const QString& path, const LabelRange& labels)
{
    // Made aside and then copied like the document, so that an export that fails
    // leaves what is at `path` as it was.
    // In the private folder, so that a copy killed meanwhile leaves nothing in TEMP
    // and the next start can tell it is gone.
    RunFolder aside(QStringLiteral("vennamor-pdf"));
    if (!aside.isValid())
        throw AppError(
            QStringLiteral("No folder for the PDF file could be made: %1").arg(aside.errorString()));
    const QString pdf = aside.filePath(QStringLiteral("labels.pdf"));
    ExportPdf(pdf, labels);
    CopyWholeFile(pdf, path);
}

}  // namespace vennamor
