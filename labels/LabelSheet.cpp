#include "labels/LabelSheet.h"

#include "common/AppError.h"
#include "common/Config.h"
#include "common/ErrorReport.h"
#include "common/FileHelpers.h"
#include "common/RandomSource.h"
#include "common/Routine.h"
#include "common/RunFileNames.h"
#include "common/RunFiles.h"
#include "common/TempFolder.h"
#include "common/TempFolderLock.h"
#include "common/UserChannel.h"
#include "common/WhyNot.h"
#include "common/posix/SystemReason.h"
#include "labels/GenerationLines.h"
#include "labels/ObjectChecks.h"
#include "labels/PressDeadline.h"
#include "labels/RunFileUse.h"
#include "labels/Snapshot.h"
#include "labels/TemplateResource.h"
#include "labels/WordApplication.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace vennamor {

QString TemplateCopyPath()
{
    return TempFilePath(RunFileNames::kTemplateCopy);
}

QString CityStateZipLine(const QString& city, const QString& state, const QString& zip)
{
    return city + QStringLiteral(", ") + state + QStringLiteral(" ") + zip;
}

bool IsLabelCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n')
        return true;
    // DEL and the C1 controls are no text either: the office keeps them in the
    // document, where they show as nothing or as a box.
    return u >= 0x20 && (u < 0x7f || u > 0x9f);
}

QString LabelText(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (const QChar c : value) {
        if (IsLabelCharacter(c))
            text += c;
    }
    return text;
}

namespace {

// A sheet of paper without the labels, of the size the office renders the template's
// Letter page: 8.5 by 11 inches at 80 pixels per inch.
constexpr int kPageWidthPx = 680;
constexpr int kPageHeightPx = 880;

QImage BlankPage()
{
    QImage page(kPageWidthPx, kPageHeightPx, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// Why there is no document at `path` that the office wrote: empty when a file with
// something in it is there.
WhyNot WhyNoDocument(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("The word processor wrote no document at %1: %2")
            .arg(path, posix::SystemReason(errno));
    if (st.st_size == 0)
        return QStringLiteral("The word processor wrote nothing to %1").arg(path);
    return std::nullopt;
}

// Whether anything (a dangling link too) is at `path`.
bool IsThere(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

// What one run carries from phase to phase. The members are in the order the run
// takes them, so that an early end lets go of the document, then of the office, and
// last of the folder's lock.
struct SheetRun {
    SheetRun(GenerationHost& h, bool& r, const GenerationPaths& p)
        : routine(p.generation), host(h), running(r), paths(p)
    {}

    Routine routine;
    GenerationHost& host;
    bool& running;  // the engine's: one run at a time
    const GenerationPaths& paths;
    std::optional<TempFolderLock> folderLock;
    QByteArray templateBytes;
    QString templatePath;
    std::unique_ptr<WordApplication> app;
    std::shared_ptr<WordDocument> doc;
    QString documentPath;
    // The document from before the office writes it; handed to the preview with the
    // sheet, or let go with the run.
    HeldDocument document;
    // Set when the run cannot have its files (no private folder, or a file at one of
    // its names that is not the user's own): the step that met it has said why, and
    // the run ends without making a sheet.
    bool refused = false;
    // Set once the office has written the document. A run without one goes on to end
    // its office and remove its files, and then ends: what it made under the name is
    // no sheet, and no later step may show or save it.
    bool written = false;
    // The lines that lose words even at the smallest size (0 to 2), said before the
    // preview shows the sheet.
    QList<int> cutLines;
    // The page as the run's office rendered it from the filled document.
    RenderedPage page;
};

// The end of a refused run, and of one whose office wrote no document.
void EndRefused(SheetRun& run)
{
    try {
        run.host.setPointer(MousePointer::Default);
    } catch (...) {
        // the step's report has been shown; the pointer is all that is left
    }
    run.running = false;
}

// The end of both paths without an office document: the template copy goes, the run
// is over.
void EndFailedRun(SheetRun& run)
{
    DeleteOwnFile(run.templatePath);
    run.running = false;
}

// False when a run is already going: this one then does nothing.
bool Begin(SheetRun& run)
{
    using namespace GenerationLines;
    if (run.routine.jumpIf(kBusy, [&] { return run.running; }))
        return false;
    run.routine.step(kSetBusy, [&] { run.running = true; });
    run.routine.step(kHourglass, [&] { run.host.setPointer(MousePointer::Hourglass); });
    return true;
}

// No other run can be under way in the folder while its lock is held: whatever of a
// run is found there now and held by no live copy was left by one that died.
void TakeFolder(SheetRun& run)
{
    run.folderLock.emplace(run.routine.procedurePath(), GenerationLines::kReadTemplate);
    if (!run.folderLock->held())
        return;
    QStringList notOurs;
    QString folder;
    try {
        folder = TempFolder();
        notOurs = RemoveLeftovers(folder);
    } catch (...) {
        // a folder that cannot be had is the run's steps' to report
    }
    // Files of the user's own at our names: left alone, and said once.
    if (!notOurs.isEmpty())
        ShowErrorReport(run.routine.procedurePath(), GenerationLines::kReadTemplate,
                        QStringLiteral("These files in %1 have the names of the program's temporary "
                                       "files, but no run of the program made them; they are left as "
                                       "they are: %2.")
                            .arg(folder, notOurs.join(QStringLiteral(", "))));
}

// Refuses the template copy when what is at its name is not the run's to use.
void RefuseCopyUnlessUsable(SheetRun& run)
{
    const WhyNot why = WhyNotRunsToWrite(run.templatePath);
    if (!why)
        return;
    run.refused = true;
    const QString path = run.templatePath;
    run.templatePath.clear();  // not ours to delete either
    QString text = QStringLiteral("The template copy %1 is not used: %2.").arg(path, *why);
    // A file of the user's own stops every run until it goes: say how to go on.
    if (!WhyNotToUse(path))
        text += QStringLiteral(" Move it to another folder, or point TEMP at another folder, and the "
                               "labels can be made.");
    throw AppError(text);
}

// The copy is written when nothing is there. What is there afterwards (written now,
// or put there in the meantime) is opened only when it is the user's own.
void WriteTemplateCopy(SheetRun& run)
{
    // A TEMP that names no folder, or no private folder at all: there is nowhere to
    // put the run's files, and that one report says why.
    try {
        run.templatePath = TemplateCopyPath();
    } catch (const AppError&) {
        run.refused = true;
        throw;
    }
    if (!FileExists(run.templatePath)) {
        try {
            SaveBytesIfMissing(run.templateBytes, run.templatePath);
            RecordMadeFile(run.templatePath);
        } catch (const AppError&) {
            RefuseCopyUnlessUsable(run);  // something appeared there meanwhile
            // Still no copy: the folder is missing, cannot be written or is full, and
            // this report names it and why. An office would only fail on the missing
            // copy after it.
            if (!FileExists(run.templatePath)) {
                run.refused = true;
                run.templatePath.clear();
            }
            throw;
        }
    }
    RefuseCopyUnlessUsable(run);
}

// False when the run has no template copy to open.
bool CopyTemplate(SheetRun& run)
{
    using namespace GenerationLines;
    run.routine.step(kReadTemplate, [&] { run.templateBytes = ReadTemplateResource(); });
    run.routine.step(kCopyTemplate, [&] { WriteTemplateCopy(run); });
    return !run.refused;
}

// The office started and the template copy opened in it. False, the run over, when
// either is missing.
bool OpenTemplate(SheetRun& run)
{
    using namespace GenerationLines;
    Routine& routine = run.routine;
    routine.step(kStartWord, [&] { run.app = CurrentWordFactory()(); });
    if (!run.app) {  // kNoWord
        routine.step(kNoWordPointer, [&] { run.host.setPointer(MousePointer::Default); });
        routine.step(kNoWordMessage,
                     [&] { CurrentUserChannel().message(QStringLiteral("No MS Word installed.")); });
        EndFailedRun(run);
        return false;
    }
    routine.step(kOpenTemplate, [&] { run.doc = run.app->Documents.Open(run.templatePath, true); });
    if (!run.doc) {  // kNotOpened
        routine.step(kNotOpenedPointer, [&] { run.host.setPointer(MousePointer::Default); });
        routine.step(kNotOpenedMessage, [&] {
            CurrentUserChannel().message(
                QStringLiteral("Error creating template. Please email screenshot of this message to ") +
                SupportEmail());
        });
        // Dropping the application object (with the run) ends its office: none is
        // left running.
        EndFailedRun(run);
        return false;
    }
    return true;
}

// One replace-all: the placeholder of the template and the line that takes its place.
struct Pass {
    int firstLine;
    QString placeholder;
    std::function<QString()> line;
};

void ReplaceOne(SheetRun& run, const Pass& pass)
{
    using namespace GenerationLines;
    Routine& routine = run.routine;
    WordApplication& app = *run.app;
    const int l = pass.firstLine;
    WordFindObject* find = nullptr;
    auto found = [&]() -> WordFindObject& {
        if (!find)
            throw AppError(QStringLiteral("The search object was not taken"));
        return *find;
    };
    routine.step(l + kClearFormatting, [&] { app.Selection.Find.ClearFormatting(); });
    routine.step(l + kClearReplacementFormatting, [&] { app.Selection.Find.Replacement.ClearFormatting(); });
    routine.step(l + kTakeFind, [&] { find = &app.Selection.Find; });
    routine.step(l + kFindText, [&] { found().Text = pass.placeholder; });
    routine.step(l + kReplacementText, [&] { found().Replacement.Text = LabelText(pass.line()); });
    routine.step(l + kForward, [&] { found().Forward = true; });
    routine.step(l + kWrap, [&] { found().Wrap = 1; });
    routine.step(l + kFormat, [&] { found().Format = false; });
    routine.step(l + kMatchCase, [&] { found().MatchCase = false; });
    routine.step(l + kMatchWholeWord, [&] { found().MatchWholeWord = false; });
    routine.step(l + kMatchWildcards, [&] { found().MatchWildcards = false; });
    routine.step(l + kMatchSoundsLike, [&] { found().MatchSoundsLike = false; });
    routine.step(l + kMatchAllWordForms, [&] { found().MatchAllWordForms = false; });
    routine.step(l + kExecute, [&] { found().Execute(qint16(2)); });
}

void ReplacePlaceholders(SheetRun& run)
{
    using namespace GenerationLines;
    GenerationHost& host = run.host;
    const Pass passes[] = {
        {kCompanyPass, QStringLiteral("Company Name"), [&] { return host.fieldText(1); }},
        {kAddressPass, QStringLiteral("Address"), [&] { return host.fieldText(2); }},
        {kCityPass, QStringLiteral("City State Zip Code"),
         [&] { return CityStateZipLine(host.fieldText(3), host.fieldText(4), host.fieldText(5)); }},
    };
    for (const Pass& pass : passes)
        ReplaceOne(run, pass);
    // A value too long for its label would be cut off on the sheet.
    run.routine.step(kFitLines, [&] { run.cutLines = run.doc->FitLabelText(); });
    run.routine.step(kPointerAfterPasses, [&] { host.setPointer(MousePointer::Default); });
}

// A fresh name until one is free; the file is created here so that a file that
// appears under that name in the meantime is never overwritten.
void DrawDocumentName(SheetRun& run)
{
    using namespace GenerationLines;
    Routine& routine = run.routine;
    QString name;
    bool drawAgain = false;
    do {
        routine.step(kNameStart, [&] { name = RunFileNames::kDocumentPrefix; });
        for (int i = 1; i <= RunFileNames::kDocumentDigits; ++i) {  // kDigitLoop, kDigitLoopEnd
            int digit = 0;
            routine.step(kRandomize, [&] { CurrentRandom().Randomize(); });
            routine.step(kDrawDigit, [&] { digit = int(std::floor(9 * CurrentRandom().Rnd())) + 1; });
            routine.step(kAppendDigit, [&] { name += QString::number(digit); });
        }
        routine.step(kDocumentPath,
                     [&] { run.documentPath = TempFilePath(name + RunFileNames::kDocumentSuffix); });
        // A name whose office lock file is there is taken too: the office's lock
        // file of our document is then one it made for this run.
        drawAgain = routine.jumpIf(kNameTaken, [&] {
            if (IsThere(RunFileNames::OfficeLockPath(run.documentPath)) || !CreateNewFile(run.documentPath))
                return true;
            RecordMadeFile(run.documentPath);
            return false;
        });
    } while (drawAgain);
}

// The document is held (so that a run of another copy does not take it for a
// leftover) from before the office writes it, and again after: the office may put a
// new file in its place when it saves. A document that is not there (it could not be
// made, or not be written) is no refusal: the run goes on, and the steps after it
// report what is missing.
void HoldDocumentOfRun(SheetRun& run)
{
    struct stat st;
    if (::lstat(QFile::encodeName(run.documentPath).constData(), &st) != 0 && errno == ENOENT)
        return;
    if (run.document.path() != run.documentPath)
        run.document = HeldDocument(run.documentPath);
    if (const WhyNot why = run.document.hold()) {
        run.refused = true;
        throw AppError(*why);
    }
}

void SaveDocument(SheetRun& run)
{
    HoldDocumentOfRun(run);
    // What the office puts at the run's fresh name, or beside it as the document's
    // lock file, is the run's own, also when the save fails.
    const auto recordSaved = [&] {
        RecordMadeFile(run.documentPath);
        RecordMadeFile(RunFileNames::OfficeLockPath(run.documentPath));
    };
    try {
        run.doc->SaveAs(run.documentPath);
    } catch (...) {
        recordSaved();
        throw;
    }
    recordSaved();
    HoldDocumentOfRun(run);
    // An office may call a save done that left nothing (the name's empty file).
    if (const WhyNot why = WhyNoDocument(run.documentPath))
        throw AppError(*why);
    run.written = true;
}

// Whether `failure` has not been reported: a failure of its own, not one that only
// follows from an earlier one.
bool Unreported(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FollowOnError&) {
        return false;
    } catch (const AppError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The page is rendered from the document as the run filled it, in its own office,
// before the save: no second office opens the saved file again for its picture.
void RenderAndSave(SheetRun& run)
{
    run.page = RenderPage(*run.doc, run.host.pageRatio());
    try {
        SaveDocument(run);
    } catch (const FollowOnError&) {
        // The office was lost in the render, whose failure nobody has seen yet (a
        // sheet without its document shows no page): that cause is the save's.
        if (!run.page.failure || !Unreported(run.page.failure))
            throw;
        const std::exception_ptr cause = std::exchange(run.page.failure, nullptr);
        std::rethrow_exception(cause);
    }
}

// The document saved, the office ended, and the files of the run that no sheet
// needs removed.
void SaveAndEndOffice(SheetRun& run)
{
    using namespace GenerationLines;
    Routine& routine = run.routine;
    routine.step(kSaveAs, [&] { RenderAndSave(run); });
    routine.step(kNoAlerts, [&] { run.app->DisplayAlerts = false; });
    routine.step(kCloseDocument, [&] { run.doc->Close(); });
    routine.step(kQuitWord, [&] { run.app->quit(); });
    routine.step(kDropDocument, [&] { run.doc.reset(); });
    routine.step(kDropWord, [&] { run.app.reset(); });
    if (!run.written && !run.documentPath.isEmpty()) {
        DeleteOwnFile(run.documentPath);
        run.document.release();
    }
    routine.step(kDeleteTemplate, [&] { DeleteOwnFile(run.templatePath); });
}

// The lines that lose words, named as the main window names their boxes.
QString CutLinesNotice(const QList<int>& cut)
{
    static const char* const names[] = {"Name", "Address", "City, State and Zip Code"};
    QStringList lines;
    for (int i : cut) {
        if (i >= 0 && i < int(std::size(names)))
            lines << QStringLiteral("the %1 line").arg(QLatin1String(names[i]));
    }
    const bool several = lines.size() > 1;
    const QString named = several ? lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")) +
                                        QStringLiteral(" and ") + lines.last()
                                  : lines.value(0);
    return QStringLiteral("Some words do not fit on the labels, even in the smallest print, and are left "
                          "off the sheet: %1. Shorten %2 before you print.")
        .arg(named, several ? QStringLiteral("them") : QStringLiteral("it"));
}

// The page pictured and handed to the preview with the document.
void ShowSheet(SheetRun& run)
{
    using namespace GenerationLines;
    Routine& routine = run.routine;
    bool pictured = true;
    routine.step(kSnapshot, [&] { pictured = SaveRenderedPage(run.page, run.paths.snapshot); });
    routine.step(kPointerAfterSnapshot, [&] { run.host.setPointer(MousePointer::Default); });
    // Once, before anybody sees the sheet and prints it without the ZIP code.
    if (!run.cutLines.isEmpty())
        CurrentUserChannel().message(CutLinesNotice(run.cutLines));

    // kPreviewPicture to kHideMainWindow, steps of this routine. When the snapshot has
    // said why it made no picture, the preview shows a blank page: an earlier run's
    // page would show other labels, and no picture at all only a box more about the
    // same cause. The page goes over as the office rendered it, sharp on a screen of
    // a higher pixel ratio; the snapshot file holds the same page.
    run.host.handOver(
        routine, [&] { return pictured ? run.page.picture() : BlankPage(); }, std::move(run.document));
    routine.step(kDeleteSnapshot, [&] { DeleteOwnFile(SnapshotPath()); });
    routine.step(kNotBusy, [&] { run.running = false; });
}

}  // namespace

void SheetEngine::run(GenerationHost& host, const GenerationPaths& paths)
{
    SheetRun run(host, mRunning, paths);
    if (!Begin(run))
        return;
    TakeFolder(run);
    if (!CopyTemplate(run)) {
        EndRefused(run);
        return;
    }
    // The offices of the press, the snapshot's too, work within one deadline.
    const PressDeadline deadline(OfficeDeadlineSeconds());
    if (!OpenTemplate(run))
        return;
    ReplacePlaceholders(run);
    DrawDocumentName(run);
    SaveAndEndOffice(run);
    if (run.refused || !run.written) {
        EndRefused(run);
        return;
    }
    ShowSheet(run);
}

}  // namespace vennamor
