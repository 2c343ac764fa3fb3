#include "labels/WordApplication.h"

#include "common/AppError.h"
#include "common/AwayFromUi.h"
#include "common/ProgramEnd.h"
#include "labels/OfficeModule.h"
#include "labels/OfficePool.h"
#include "labels/PressDeadline.h"
#include "labels/TestSeams.h"

#include <QImage>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace vennamor {

// What an application object and everything taken from it share: the backend, the
// documents open in it, and whether the office has been ended.
struct WordState {
    std::unique_ptr<WordBackend> backend;
    std::vector<WordBackend::DocId> openDocs;       // in the order opened
    std::map<WordBackend::DocId, QImage> pictures;  // CopyAsPicture's, per open document
    bool ended = false;
    // The office went away in a call whose failure was reported: whatever is asked
    // of it afterwards only follows from that.
    bool lost = false;
    // The pool the office came from: it takes the office back, and keeps it for
    // another run or ends it in the background. An office that never opened a
    // document has served nobody.
    OfficePool* pool = nullptr;
    bool served = false;

    WordBackend& live()
    {
        if (lost && !ended) {
            throw FollowOnError(QStringLiteral("The word processor was lost at an earlier step"));
        }
        if (ended || !backend) {
            throw AppError(QStringLiteral("The word processor has already quit"));
        }
        return *backend;
    }

    // Runs one backend call; the office's own description becomes an AppError. Under
    // a press's deadline, a call still under way when it passes has its office
    // killed, and none is made once it has passed.
    template <class F>
    auto call(F&& f) -> decltype(f(std::declval<WordBackend&>()))
    {
        WordBackend& b = live();
        PressDeadline* const press = PressDeadline::Current();
        if (press && press->passed())
            missedPress(b, *press);
        const PressDeadlineWatch watch(press, [&b] { b.kill(); });
        try {
            return AwayFromUi([&] { return f(b); });
        } catch (const AppError&) {
            noteFailure(b, press);
            throw;
        } catch (const std::exception& e) {
            noteFailure(b, press);
            throw AppError(QString::fromUtf8(e.what()));
        }
    }

    // The press is over: its office is of no more use, and the deadline says why.
    [[noreturn]] void missedPress(WordBackend& b, PressDeadline& press)
    {
        lost = true;
        b.kill();
        press.fail();
    }

    // A call that failed at or past the press's deadline failed for it, whatever the
    // office said (killed by the press's watch, or at its own call deadline).
    void noteFailure(WordBackend& b, PressDeadline* press)
    {
        if (press && press->passed())
            missedPress(b, *press);
        noteLoss(b);
    }

    // After a failed call: an office that has gone with it (killed at its deadline,
    // crashed) is lost, and this failure is the one to report.
    void noteLoss(WordBackend& b)
    {
        try {
            if (!b.running())
                lost = true;
        } catch (...) {
            // An office that cannot say whether it runs is taken as still there: the
            // failure is reported either way.
        }
    }

    void forget(WordBackend::DocId doc)
    {
        pictures.erase(doc);
        openDocs.erase(std::remove(openDocs.begin(), openDocs.end(), doc), openDocs.end());
    }

    bool isOpen(WordBackend::DocId doc) const
    {
        return std::find(openDocs.begin(), openDocs.end(), doc) != openDocs.end();
    }

    // Ends the office; errors are the caller's to report or ignore.
    void end()
    {
        if (ended) {
            return;
        }
        ended = true;
        openDocs.clear();
        pictures.clear();
        if (pool && backend) {
            if (served)
                pool->giveBackUsed(std::move(backend));
            else
                pool->giveBack(std::move(backend));
            return;
        }
        if (backend)
            quitOffice();
    }

    // The quit is office work of the press too, within its deadline.
    void quitOffice()
    {
        PressDeadline* const press = lost ? nullptr : PressDeadline::Current();
        const PressDeadlineWatch watch(press, [this] { backend->kill(); });
        try {
            AwayFromUi([this] { backend->quit(); });
        } catch (const std::exception& e) {
            if (press && press->passed())
                press->fail();
            throw AppError(QString::fromUtf8(e.what()));
        }
        if (watch.fired())
            press->fail();
    }
};

namespace {

// Every application object still alive, so that an abrupt end of the program
// (EndProgramNow) still ends their offices.
std::set<WordState*>& LiveStates()
{
    static std::set<WordState*> states;
    return states;
}

void EndAllOffices()
{
    const std::set<WordState*> states = LiveStates();
    for (WordState* s : states) {
        try {
            s->end();
        } catch (...) {
            // The program is ending: an office that does not quit is killed below.
        }
        // Destroying the backend kills whatever did not end.
        s->backend.reset();
    }
}

void RegisterState(WordState* s)
{
    static bool hooked = false;
    if (!hooked) {
        AddShutdownHook(EndAllOffices);
        hooked = true;
    }
    LiveStates().insert(s);
}

WordBackend::DocId DocOf(const std::shared_ptr<WordState>& state, WordBackend::DocId doc)
{
    state->live();
    if (doc == 0 || !state->isOpen(doc)) {
        throw AppError(QStringLiteral("The document has already been closed"));
    }
    return doc;
}

// The factory a test put in place. Runs ask for it on the threads they run on, also
// while a test on another thread puts one in place or takes it back.
struct FactoryHolder {
    std::mutex mutex;
    WordFactory factory;
};

FactoryHolder& FactorySlot()
{
    static FactoryHolder slot;
    return slot;
}

QByteArray PagePng(const std::shared_ptr<WordState>& state, WordBackend::DocId doc, double pixelsPerInch)
{
    return state->call([&](WordBackend& b) { return b.renderFirstPage(doc, pixelsPerInch); });
}

QImage PagePicture(const std::shared_ptr<WordState>& state, WordBackend::DocId doc, double pixelsPerInch)
{
    const QByteArray png = PagePng(state, doc, pixelsPerInch);
    QImage image;
    if (!image.loadFromData(png, "PNG") || image.isNull()) {
        throw AppError(QStringLiteral("The word processor gave no picture of the page"));
    }
    return image;
}
}  // namespace

// --- WordDocument ---------------------------------------------------------------

void WordDocument::SaveAs(const QString& path)
{
    if (path.isEmpty()) {
        throw AppError(QStringLiteral("SaveAs needs a file name"));
    }
    const WordBackend::DocId doc = DocOf(mState, mDoc);
    mState->call([&](WordBackend& b) { b.saveAs(doc, path); });
}

void WordDocument::ExportAsFixedFormat(const QString& OutputFileName, qint32 ExportFormat)
{
    if (ExportFormat != wdExportFormatPDF) {
        throw AppError(QStringLiteral("ExportAsFixedFormat with format %1 is not supported; only %2 (PDF)")
                           .arg(ExportFormat)
                           .arg(qint32(wdExportFormatPDF)));
    }
    if (OutputFileName.isEmpty()) {
        throw AppError(QStringLiteral("ExportAsFixedFormat needs a file name"));
    }
    const WordBackend::DocId doc = DocOf(mState, mDoc);
    mState->call([&](WordBackend& b) { b.exportPdf(doc, OutputFileName); });
}

QList<int> WordDocument::FitLabelText()
{
    const WordBackend::DocId doc = DocOf(mState, mDoc);
    QList<int> cut;
    mState->call([&](WordBackend& b) { cut = b.fitLabelLines(doc); });
    return cut;
}

void WordDocument::EmptyLabelsOutside(int first, int last)
{
    const WordBackend::DocId doc = DocOf(mState, mDoc);
    mState->call([&](WordBackend& b) { b.emptyLabelsOutside(doc, first, last); });
}

void WordDocument::Close(std::optional<qint16> savechanges)
{
    if (savechanges && *savechanges != 0) {
        throw AppError(QStringLiteral("Close with savechanges %1 is not supported; only 0 (do not save)")
                           .arg(*savechanges));
    }
    const WordBackend::DocId doc = DocOf(mState, mDoc);
    // Forgotten even when the office fails: a document it could not close is no
    // longer one the program can work with.
    mState->forget(doc);
    mState->call([&](WordBackend& b) { b.close(doc); });
}

WordDocument::RangeObject WordDocument::Range()
{
    RangeObject range;
    range.mState = mState;
    range.mDoc = mDoc;
    return range;
}

void WordDocument::RangeObject::CopyAsPicture()
{
    const WordBackend::DocId doc = DocOf(mState, mDoc);
    // A failed copy leaves no older picture to be taken for this one.
    mState->pictures.erase(doc);
    mState->pictures[doc] = PagePicture(mState, doc, kSnapshotPixelsPerInch);
}

QImage WordDocument::RangeObject::ScreenPicture(qreal ratio)
{
    QImage image = PagePicture(mState, DocOf(mState, mDoc), kSnapshotPixelsPerInch * ratio);
    image.setDevicePixelRatio(ratio);
    return image;
}

QByteArray WordDocument::RangeObject::ScreenPng(qreal ratio)
{
    return PagePng(mState, DocOf(mState, mDoc), kSnapshotPixelsPerInch * ratio);
}

QImage WordDocument::CopiedPicture() const
{
    if (!mState)
        return QImage();
    const auto it = mState->pictures.find(mDoc);
    return it == mState->pictures.end() ? QImage() : it->second;
}

// --- Documents, Find ------------------------------------------------------------

std::shared_ptr<WordDocument> WordDocumentsObject::Open(const QString& path, std::optional<bool> ReadOnly)
{
    if (path.isEmpty()) {
        throw AppError(QStringLiteral("Documents.Open needs a file name"));
    }
    const bool readOnly = ReadOnly.value_or(false);
    mState->served = true;
    const WordBackend::DocId doc = mState->call([&](WordBackend& b) { return b.open(path, readOnly); });
    if (doc == 0) {
        return nullptr;
    }
    mState->forget(doc);
    mState->openDocs.push_back(doc);
    auto document = std::make_shared<WordDocument>();
    document->mState = mState;
    document->mDoc = doc;
    return document;
}

void WordReplacementObject::ClearFormatting()
{
    // No formatting conditions are ever set, so there is nothing to clear.
}

void WordFindObject::ClearFormatting()
{
    mState->live();
}

void WordFindObject::Execute(qint16 Replace)
{
    const auto refuse = [](const QString& what) {
        throw AppError(QStringLiteral("Find.Execute: %1 is not supported").arg(what));
    };
    mState->live();
    if (Replace != 2) {
        refuse(QStringLiteral("Replace %1 (only 2, replace all)").arg(Replace));
    }
    if (!Forward) {
        refuse(QStringLiteral("searching backwards"));
    }
    if (Wrap != 1) {
        refuse(QStringLiteral("Wrap %1 (only 1, go on from the start)").arg(Wrap));
    }
    if (Format) {
        refuse(QStringLiteral("a search with formatting"));
    }
    if (MatchWildcards) {
        refuse(QStringLiteral("MatchWildcards"));
    }
    if (MatchSoundsLike) {
        refuse(QStringLiteral("MatchSoundsLike"));
    }
    if (MatchAllWordForms) {
        refuse(QStringLiteral("MatchAllWordForms"));
    }
    if (Text.isEmpty()) {
        refuse(QStringLiteral("an empty search text"));
    }
    if (mState->openDocs.empty()) {
        throw AppError(QStringLiteral("Find.Execute: there is no open document to search"));
    }
    const WordBackend::DocId doc = mState->openDocs.back();
    mState->call(
        [&](WordBackend& b) { b.replaceAll(doc, Text, Replacement.Text, MatchCase, MatchWholeWord); });
}

// --- WordApplication ------------------------------------------------------------

WordApplication::WordApplication(std::unique_ptr<WordBackend> backend) : mState(std::make_shared<WordState>())
{
    if (!backend) {
        throw AppError(QStringLiteral("No word processor was given"));
    }
    mState->backend = std::move(backend);
    Documents.mState = mState;
    Selection.Find.mState = mState;
    RegisterState(mState.get());
}

WordApplication::WordApplication(std::unique_ptr<WordBackend> backend, OfficePool* pool)
    : WordApplication(std::move(backend))
{
    mState->pool = pool;
}

WordApplication::~WordApplication()
{
    LiveStates().erase(mState.get());
    try {
        mState->end();
    } catch (...) {
        // Dropping must not throw; the backend's destructor kills what did not end.
    }
    mState->backend.reset();
}

std::shared_ptr<WordDocument> WordApplication::ActiveDocument()
{
    mState->live();
    if (mState->openDocs.empty()) {
        throw AppError(QStringLiteral("There is no active document: no document is open"));
    }
    auto document = std::make_shared<WordDocument>();
    document->mState = mState;
    document->mDoc = mState->openDocs.back();
    return document;
}

void WordApplication::quit()
{
    // A lost office is ended without a word: its loss has been reported.
    if (!mState->lost || mState->ended)
        mState->live();
    mState->end();
}

// --- Creation -------------------------------------------------------------------

std::unique_ptr<WordApplication> CreateWordApplication()
{
    // Starting (or waiting for a spare) takes seconds: the windows go on painting.
    if (OfficePool* pool = ProgramOfficePool()) {
        return std::make_unique<WordApplication>(AwayFromUi([pool] { return pool->take(); }), pool);
    }
    return std::make_unique<WordApplication>(AwayFromUi(&CreateWordBackend));
}

WordFactory CurrentWordFactory()
{
    FactoryHolder& slot = FactorySlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.factory) {
        return slot.factory;
    }
    return &CreateWordApplication;
}

void CheckOfficeStarts()
{
    WordFactory factory;
    {
        FactoryHolder& slot = FactorySlot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        factory = slot.factory;
    }
    if (!factory) {
        if (OfficePool* pool = ProgramOfficePool()) {
            AwayFromUi([pool] { pool->awaitStarted(); });
            return;
        }
        factory = &CreateWordApplication;
    }
    std::unique_ptr<WordApplication> word = factory();
    if (!word)
        throw AppError(QStringLiteral("no application object was made"));
    try {
        word->quit();
    } catch (...) {
        // Dropping the object ends what did not quit.
    }
}

// --- Test seams (labels/TestSeams.h) -------------------------------------------

WordFactoryOverride::WordFactoryOverride(WordFactory factory)
{
    FactoryHolder& slot = FactorySlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    mPrevious = std::move(slot.factory);
    slot.factory = std::move(factory);
}

WordFactoryOverride::~WordFactoryOverride()
{
    FactoryHolder& slot = FactorySlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    slot.factory = std::move(mPrevious);
}

}  // namespace vennamor
