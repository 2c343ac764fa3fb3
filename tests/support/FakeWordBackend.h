#pragma once

#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vennamor {

// A WordBackend double. Every member can be told to fail (with a description) or to
// give none; it records the calls in order and keeps each opened document's text,
// applying replaceAll to it literally, so that tests can check what the program did.
class FakeWordBackend : public WordBackend {
public:
    // What the test sets and reads; it outlives the backend (the application object
    // owns the backend and may drop it).
    struct Control {
        // Member name ("open", "replaceAll", "fitLabelLines", "saveAs", "close",
        // "renderFirstPage", "quit", "exportPdf", "emptyLabelsOutside") -> the
        // description it fails with.
        QMap<QString, QString> failWith;
        // Members that give none: "open" returns 0, "renderFirstPage" empty bytes,
        // "saveAs" returns without writing anything.
        QSet<QString> giveNone;
        // The text each opened document starts with; unset: the file's own content
        // as UTF-8 text (a missing file fails like an office would).
        std::optional<QString> openText;
        // The lines fitLabelLines says lose words even at the smallest size.
        QList<int> cutLines;

        // The calls made, in order: "open(<path>, readOnly=true)",
        // "replaceAll(1, <search>, <replacement>, matchCase=false, matchWholeWord=false)",
        // "fitLabelLines(1)", "saveAs(1, <path>)", "close(1)", "renderFirstPage(1)", "quit()",
        // "exportPdf(1, <path>)", "emptyLabelsOutside(1, 7, 30)".
        QStringList calls;
        QMap<DocId, QString> texts;          // every document opened, closed ones included
        QSet<DocId> open;                    // those not closed yet
        std::atomic<bool> destroyed{false};  // the backend is gone (its office "ended")
        // Set by the test: the office has died on its own (running() is false).
        std::atomic<bool> dead{false};
        // Run inside quit(), on whichever thread quits (a test holds a quit there).
        std::function<void()> duringQuit;
        // Set by kill(), from whichever thread kills; not among `calls`, since it
        // may come while another thread is in a call.
        std::atomic<bool> killed{false};
        // What holding() says beside the documents the double has open: documents
        // opened behind the program's back, and the office's memory.
        std::atomic<int> strayDocuments{0};
        std::atomic<long> memoryKiB{100000};
        // holding() calls, not among `calls`: the pool asks it on its own threads.
        std::atomic<int> holdingAsked{0};
        // Set by the test: the office is stopped, answers() gets no answer (and so
        // kills it). answers() calls, not among `calls` either.
        std::atomic<bool> frozen{false};
        std::atomic<int> answersAsked{0};
        QStringList names() const;  // the member names of `calls` only
    };

    explicit FakeWordBackend(std::shared_ptr<Control> control = std::make_shared<Control>());
    ~FakeWordBackend() override;

    std::shared_ptr<Control> control() const { return mControl; }

    DocId open(const QString& path, bool readOnly) override;
    void replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                    bool matchWholeWord) override;
    // Records the call and changes nothing: the double has no layout. Gives the
    // control's `cutLines`.
    QList<int> fitLabelLines(DocId doc) override;
    void saveAs(DocId doc, const QString& path) override;
    void close(DocId doc) override;
    // Records "renderFirstPage(1)" at the snapshot's resolution, "renderFirstPage(1, 160
    // ppi)" at another.
    QByteArray renderFirstPage(DocId doc, double pixelsPerInch) override;
    void quit() override;
    // Writes pdfBytes(the document's text) at the path.
    void exportPdf(DocId doc, const QString& path) override;
    // Adds " [labels 7 to 30]" to the document's text: the double has no labels.
    void emptyLabelsOutside(DocId doc, int first, int last) override;

    // What the double's PDF export writes for a document of `text`: a PDF mark and
    // the text, so that tests can tell whose export a file is.
    static QByteArray pdfBytes(const QString& text);

    // Records "warmUp(<bytes>)"; fails as told.
    void warmUp(const QByteArray& templateBytes) override;
    bool running() override { return !mControl->dead && !mControl->killed; }
    void kill() override { mControl->killed = true; }
    // Fails as told ("holding").
    Holding holding() override;
    // False, killing the double, once it is dead, killed or frozen.
    bool answers(std::chrono::seconds limit) override;

    // The page picture the double renders: 680 x 880 at the snapshot's resolution,
    // white with a framed mark, the same drawing scaled at another.
    static QByteArray pagePicture(double pixelsPerInch = kSnapshotPixelsPerInch);

private:
    void enter(const QString& member, const QString& call);
    QString& text(DocId doc);

    std::shared_ptr<Control> mControl;
    DocId mLast = 0;
};

// Puts a factory in place that makes WordApplications over new FakeWordBackends;
// the previous factory comes back on destruction.
class FakeWordFactory {
public:
    FakeWordFactory();
    FakeWordFactory(const FakeWordFactory&) = delete;
    FakeWordFactory& operator=(const FakeWordFactory&) = delete;

    // Non-empty: creation throws AppError with this description.
    QString failCreation;
    // Called with each new backend's control before it is used.
    std::function<void(FakeWordBackend::Control&)> setup;

    int creations = 0;                                                // attempts, failed ones included
    std::vector<std::shared_ptr<FakeWordBackend::Control>> backends;  // made, in order

private:
    WordFactoryOverride mOverride;  // last: gone first, before what its factory uses
};

}  // namespace vennamor
