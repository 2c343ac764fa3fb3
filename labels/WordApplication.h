#pragma once

#include "labels/WordBackend.h"

#include <QImage>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vennamor {

// The word processor's automation interface as the program uses it, and nothing
// more. Member names follow the automation members they stand for. Every failure
// throws AppError with the office's own description; values the program never
// passes (another Replace than 2, wildcards on, ...) are refused with AppError.

class OfficePool;
class WordApplication;
struct WordState;

// Word's WdExportFormat; PDF is the one format the program exports.
enum WdExportFormat : qint32 { wdExportFormatPDF = 17 };

class WordDocument {
public:
    void SaveAs(const QString& path);
    // The whole document as a fixed-layout file, fonts embedded. ExportFormat: only
    // wdExportFormatPDF is accepted.
    void ExportAsFixedFormat(const QString& OutputFileName, qint32 ExportFormat);
    // The label lines that do not fit set smaller, as the office's layout judges
    // (WordBackend::fitLabelLines); the program's own member, Word has none. Gives
    // the lines (0 to 2) that lose words even so.
    QList<int> FitLabelText();
    // The labels before `first` and after `last` (1..30, in reading order) left empty
    // in the open document (WordBackend::emptyLabelsOutside); the program's own member.
    void EmptyLabelsOutside(int first, int last);
    // Closes the document. savechanges: only 0 (do not save) is accepted.
    void Close(std::optional<qint16> savechanges = std::nullopt);

    class RangeObject {
    public:
        // The whole first page as a picture, kept by the document (CopiedPicture()).
        // The system clipboard is never touched: it belongs to the whole display.
        void CopyAsPicture();
        // The same page for a screen of `ratio` device pixels to each logical one:
        // rendered at the snapshot's resolution times the ratio, and of the
        // snapshot's logical size (the image's device pixel ratio is `ratio`).
        QImage ScreenPicture(qreal ratio);
        // ScreenPicture's page as the office gives it, a PNG not yet decoded: for a
        // caller that decodes it while the office goes on with other work.
        QByteArray ScreenPng(qreal ratio);

    private:
        friend class WordDocument;
        std::shared_ptr<WordState> mState;
        WordBackend::DocId mDoc = 0;
    };
    // Without arguments: the whole main text.
    RangeObject Range();

    // The page picture the last CopyAsPicture made, until the document is closed;
    // a null image when there is none.
    QImage CopiedPicture() const;

private:
    friend class WordApplication;
    friend class WordDocumentsObject;
    std::shared_ptr<WordState> mState;
    WordBackend::DocId mDoc = 0;
};

class WordDocumentsObject {
public:
    // The opened document, or nullptr when the office gives none.
    std::shared_ptr<WordDocument> Open(const QString& path, std::optional<bool> ReadOnly = std::nullopt);

private:
    friend class WordApplication;
    std::shared_ptr<WordState> mState;
};

class WordReplacementObject {
public:
    void ClearFormatting();
    QString Text;
};

class WordFindObject {
public:
    void ClearFormatting();
    WordReplacementObject Replacement;
    QString Text;
    bool Forward = true;
    qint32 Wrap = 0;
    bool Format = false;
    bool MatchCase = false;
    bool MatchWholeWord = false;
    bool MatchWildcards = false;
    bool MatchSoundsLike = false;
    bool MatchAllWordForms = false;

    // Replace: only 2 (replace all) is accepted. Works on the active document.
    void Execute(qint16 Replace);

private:
    friend class WordApplication;
    std::shared_ptr<WordState> mState;
};

class WordSelectionObject {
public:
    WordFindObject Find;
};

class WordApplication {
public:
    explicit WordApplication(std::unique_ptr<WordBackend> backend);
    // An office of `pool`'s: quitting hands it back to the pool, which keeps it as a
    // spare when it fits or ends it in the background.
    WordApplication(std::unique_ptr<WordBackend> backend, OfficePool* pool);
    // Dropping the object ends its office when it still runs.
    ~WordApplication();
    WordApplication(const WordApplication&) = delete;
    WordApplication& operator=(const WordApplication&) = delete;

    WordDocumentsObject Documents;
    WordSelectionObject Selection;
    // Accepted and kept; the office asks no questions anyway.
    bool DisplayAlerts = true;

    // The document opened last and not yet closed. Throws when none is open.
    std::shared_ptr<WordDocument> ActiveDocument();

    void quit();

private:
    std::shared_ptr<WordState> mState;
};

// Creates an application object: an office of its own, started and connected.
using WordFactory = std::function<std::unique_ptr<WordApplication>()>;

// The real factory: an application object over a spare office of the program's
// pool (ProgramOfficePool()), or over CreateWordBackend() when spares are off.
std::unique_ptr<WordApplication> CreateWordApplication();

// The factory the program uses: the one a test put in place (labels/TestSeams.h),
// else the real one.
WordFactory CurrentWordFactory();

// Whether an office starts, for the program's start-up check. With the program's
// pool the first spare's start is waited for and nothing is taken (a take would
// start a replacement for an office that comes straight back); else an application
// object is made by CurrentWordFactory() and quit. Throws what the start threw; a
// failed quit is ignored, since the check asked only whether an office starts.
void CheckOfficeStarts();

}  // namespace vennamor
