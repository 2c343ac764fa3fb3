#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>

namespace vennamor {

// The page snapshot's resolution: the page picture of a run, at one logical pixel
// of the preview to each of its pixels.
constexpr double kSnapshotPixelsPerInch = 80.0;

// The seconds the word processor has, for each call of the module and for a whole
// press of the program: VENNAMOR_OFFICE_TIMEOUT, 60 when it is unset or no positive
// number.
inline int OfficeDeadlineSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VENNAMOR_OFFICE_TIMEOUT", &ok);
    return ok && s > 0 ? s : 60;
}

// What is said when that deadline passes, by a call or by a press.
inline QString DeadlinePassedText(int seconds)
{
    return QStringLiteral("The word processor did not finish within %1 seconds").arg(seconds);
}

// What an office does for the program, one call per operation. Implemented by the
// LibreOffice module (loaded at run time) and by test doubles. Every failure throws
// std::runtime_error whose what() is the office's own description in UTF-8; the
// WordApplication layer turns it into AppError.
//
// Destroying a backend ends its office process if it still runs: no office outlives
// the object that started it.
class WordBackend {
public:
    using DocId = int;  // 0 stands for no document

    virtual ~WordBackend() = default;

    // Opens a document hidden, macros never executed, links never updated. Returns 0
    // when the office gives no document without reporting an error.
    virtual DocId open(const QString& path, bool readOnly) = 0;

    // The document's own replace-all over the whole text. Search and replacement are
    // literal text; case ignored unless matchCase; word boundaries ignored unless
    // matchWholeWord.
    virtual void replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                            bool matchWholeWord) = 0;

    // Sets the label lines that do not fit in a smaller size, as the office's own
    // layout judges them: the labels are the table cells of exactly three
    // paragraphs, all holding the same text. A line that breaks where its value
    // does not goes down half a point at a time until it keeps to its own lines,
    // never below 6 pt, where it wraps; lines that together stand taller than the
    // row then all go down likewise. Lines that still do not fit begin at the
    // label's top. Sizes are the paragraphs' direct character formatting. A
    // document whose labels fit, or that has none, is left untouched. Gives the
    // lines (0 the first, 2 the last) that keep words outside the label even so, in
    // their order: none when every word stands inside it.
    virtual QList<int> fitLabelLines(DocId doc) = 0;

    // Writes the document as Word 97-2003 at exactly `path`, replacing a file there.
    virtual void saveAs(DocId doc, const QString& path) = 0;

    // Closes the document without saving it.
    virtual void close(DocId doc) = 0;

    // The whole first page as a PNG image at `pixelsPerInch` (8 to 960) pixels per
    // inch: 680 x 880 for US Letter at kSnapshotPixelsPerInch, the snapshot's; a
    // screen of a higher pixel ratio gets its page at that times the ratio.
    virtual QByteArray renderFirstPage(DocId doc, double pixelsPerInch) = 0;

    // Ends the office and waits for it; kills it when it does not end within 10 s.
    virtual void quit() = 0;

    // Writes the whole document as PDF at exactly `path`, replacing a file there,
    // with every font embedded.
    virtual void exportPdf(DocId doc, const QString& path) = 0;

    // Leaves the labels before label `first` and after label `last` of the document
    // empty, as if peeled off: no text, no picture, no outline (the shapes and frames
    // anchored in their cells go with the text), every other label where it is. The
    // labels are the table cells of exactly three paragraphs, counted from 1 row by
    // row, left to right. Changes only the open document, which the caller then
    // exports and closes without saving. A document without such labels fails.
    virtual void emptyLabelsOutside(DocId doc, int first, int last) = 0;

    // Makes the office ready for its first document before anyone needs it: opens a
    // private copy of `templateBytes` as the run does, replaces nothing, fits its lines,
    // stores it, renders its page and closes it, leaving nothing behind. An office that
    // has nothing to load ahead of time does nothing.
    virtual void warmUp(const QByteArray& templateBytes) = 0;

    // False once the office has ended on its own (killed, crashed). Cheap: the pool
    // asks it of offices waiting to be used.
    virtual bool running() = 0;

    // Ends the office at once without asking it: for an office that holds nothing
    // (a spare), and for one that has not quit by the program's end. Returns at
    // once; safe from any thread, also while another is in a call to this office or
    // in quit(), which then ends soon. quit() or destroying the backend afterwards
    // waits for the end.
    virtual void kill() = 0;

    // What the office itself holds now: the documents it has open (whoever opened
    // them) and the memory it holds for itself alone (KiB, -1 when not known). The
    // pool asks it before it keeps a used office for another run; an office that
    // holds no document of a run then may load what the next run opens ahead of it
    // (a copy of the template it was warmed with), which it does not count here.
    struct Holding {
        int documents = 0;
        long memoryKiB = -1;
    };
    virtual Holding holding() = 0;

    // Whether the office answers one cheap question within `limit`. One that does
    // not (stopped, stuck) is killed before this returns false. The pool asks it of
    // a spare before handing it out.
    virtual bool answers(std::chrono::seconds limit) = 0;
};

// The interface version of this header. A module exports it (see below), and the
// program refuses a module of another version before calling into it: a module left
// over from another build would otherwise be called with another idea of the class.
// Raise it with every change to WordBackend or to the entry point.
#define VENNAMOR_WORD_BACKEND_INTERFACE_VERSION 8

// What a module exports, looked up by name after loading it: first the version, then
// the entry point. The entry point returns a new backend with a started and connected
// office, or nullptr with `error` set to a description of what failed.
extern "C" {
typedef int (*VennamorWordBackendVersionFn)();
typedef WordBackend* (*VennamorCreateWordBackendFn)(QString* error);
}
#define VENNAMOR_WORD_BACKEND_VERSION "vennamor_word_backend_version"
#define VENNAMOR_CREATE_WORD_BACKEND "vennamor_create_word_backend"

}  // namespace vennamor
