// Saving the label document from the preview: the save dialog, the overwrite
// question, the whole-file copy that replaces a file only when complete and keeps
// what the old file had, and "Done." only after a copy that succeeded; the same for
// the PDF that the word processor makes when that type is chosen.

#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/FileHelpers.h"
#include "common/RunFiles.h"
#include "common/posix/FileKind.h"
#include "page_menu.h"
#include "preview_fixture.h"
#include "support/Checks.h"
#include "support/TmpfsMount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vennamor {

namespace {

// A document of every byte value, longer than one copy chunk.
QByteArray DocumentBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char((i * 7 + i / 256) & 0xff));
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kWordType = QStringLiteral("Word Files (*.doc)");
const QString kPdfType = QStringLiteral("PDF Files (*.pdf)");

// What the stand-in for the word processor's export writes for a document.
QByteArray PdfOf(const QByteArray& document)
{
    return QByteArrayLiteral("%PDF-1.7 of ") +
           QCryptographicHash::hash(document, QCryptographicHash::Sha1).toHex();
}

// The export the program hands the preview, stood in for: it reads the document as
// the office would and writes its "PDF", or fails like an office that cannot export.
struct ExportStandIn {
    bool fails = false;
    QStringList calls;         // "<document> -> <pdf>"
    QList<LabelRange> labels;  // of each call

    PreviewWindow::PdfExport function()
    {
        return [this](const QString& document, const QString& pdf, const LabelRange& chosen) {
            calls << document + QStringLiteral(" -> ") + pdf;
            labels << chosen;
            if (fails)
                throw AppError(QStringLiteral("The office failed in exportPdf: General Error"));
            QFile in(document);
            if (!in.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("The office failed in open: %1").arg(in.errorString()));
            if (!WriteFile(pdf, PdfOf(in.readAll())))
                throw AppError(QStringLiteral("The office failed in exportPdf: cannot write"));
        };
    }
};

struct stat StatOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Runs an ACL tool of Debian's acl package: its exit code, and its output or errors.
int RunAclTool(const QString& program, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        *output = p.errorString().toLocal8Bit();
        return -1;
    }
    *output = p.exitCode() == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
    return p.exitCode();
}

// A group other than the one new files get that this user may give a file: any for
// root, else one of the user's supplementary groups; -1 when there is none.
gid_t OtherGroup()
{
    if (::geteuid() == 0)
        return 4242;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return gid_t(-1);
}

// The kind of entry and its identity, as far as a save could change them.
QString EntryOf(const QString& path)
{
    const struct stat st = StatOf(path);
    if (st.st_ino == 0)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 inode %2 mode %3 device %4:%5")
        .arg(posix::FileKind(st.st_mode))
        .arg(st.st_ino)
        .arg(st.st_mode, 0, 8)
        .arg(major(st.st_rdev))
        .arg(minor(st.st_rdev));
}

// Root passes every check: without a capability in this thread's effective set (the
// save runs on it) it is held to that check as any user is, until the guard ends:
// without CAP_DAC_OVERRIDE to the modes of files and folders, without CAP_CHOWN to
// its own groups. For other users there is nothing to drop.
class WithoutCapability {
public:
    explicit WithoutCapability(int capability)
    {
        if (::geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, mSaved) != 0) {
            mError = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        __user_cap_data_struct lowered[2] = {mSaved[0], mSaved[1]};
        lowered[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header, lowered) != 0)
            mError = QString::fromLocal8Bit(std::strerror(errno));
        else
            mDropped = true;
    }
    ~WithoutCapability()
    {
        if (!mDropped)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, mSaved);
    }
    WithoutCapability(const WithoutCapability&) = delete;
    WithoutCapability& operator=(const WithoutCapability&) = delete;

    const QString& error() const { return mError; }

private:
    __user_cap_data_struct mSaved[2] = {};
    bool mDropped = false;
    QString mError;
};

// The preview with the document made, about to be saved over a file the test gives
// the name in the folder `folder`, with Yes to the overwrite question.
struct Overwrite {
    PreviewFixture fx;
    ExportStandIn office;
    QByteArray document = DocumentBytes();
    QString folder = fx.env.root() + QStringLiteral("/saved");
    QString path = folder + QStringLiteral("/labels.doc");

    Overwrite()
    {
        fx.form->setPdfExport(office.function());
        const QString shown = fx.env.tempFolder() + QStringLiteral("/tavrik86420135.doc");
        WriteBytes(shown, document);
        fx.putHeldDocument(shown);
        QDir().mkpath(folder);
    }
    // The boxes after the save dialog, the save chosen with `type` (empty: as it opens).
    QStringList save(const QString& type = QString())
    {
        fx.dialogs.saveAnswers = QStringList{path};
        fx.dialogs.saveTypeAnswers = QStringList{type};
        fx.dialogs.questionAnswers = {true};
        QTest::mouseClick(fx.form->saveButton(), Qt::LeftButton);
        QStringList texts = fx.dialogs.texts();
        texts.removeFirst();  // the save dialog's type
        return texts;
    }
    QString question() const { return QStringLiteral("Are you sure you wish to overwrite %1 ?").arg(path); }
};

}  // namespace

class TestSaving : public QObject {
    Q_OBJECT

private slots:
    void save_data();
    void save();
    void twoNamesGiveTwoCopies();
    void emptyDocumentIsNoSheet_data();
    void emptyDocumentIsNoSheet();
    void saveAsPdfFromThePageMenu();
    void pdfTypeGivesTheNameItsEnding_data();
    void pdfTypeGivesTheNameItsEnding();
    void overwriteKeepsWhatTheFileHad_data();
    void overwriteKeepsWhatTheFileHad();
    void overwriteOnAGroupNotOurs();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void targetThatIsNoFileIsLeftAsItIs_data();
    void targetThatIsNoFileIsLeftAsItIs();
    void fileInAFolderWeMayNotWrite_data();
    void fileInAFolderWeMayNotWrite();
    void documentReplacedAfterItWasShown_data();
    void documentReplacedAfterItWasShown();
    void documentMovedAwayAndBack();
};

namespace {

// save's PDF rows: the PDF chosen by its type or by the name, made by the word
// processor, and written as the document is copied.
void AddPdfSaveRows(const QByteArray& old, const QString& ask, const QString& done, const QString& failed)
{
    const QString word;  // the type the dialog opens on
    QTest::newRow("PDF type, new name")
        << "labels.pdf" << QByteArray() << false << false << "pdf" << QStringList{done}
        << QStringList{"labels.pdf"} << kPdfType << false;
    QTest::newRow("name ending .PDF with the Word type")
        << "Labels.PDF" << QByteArray() << false << false << "pdf" << QStringList{done}
        << QStringList{"Labels.PDF"} << word << false;
    QTest::newRow("PDF type, existing, No")
        << "labels.pdf" << old << false << false << "old" << QStringList{ask} << QStringList{"labels.pdf"}
        << kPdfType << false;
    QTest::newRow("PDF type, existing, Yes")
        << "labels.pdf" << old << true << false << "pdf" << QStringList{ask, done}
        << QStringList{"labels.pdf"} << kPdfType << false;
    QTest::newRow("PDF export fails, new name") << "labels.pdf" << QByteArray() << false << false << "none"
                                                << QStringList{failed} << QStringList{} << kPdfType << true;
    QTest::newRow("PDF export fails, Yes keeps the old file")
        << "labels.pdf" << old << true << false << "old" << QStringList{ask, failed}
        << QStringList{"labels.pdf"} << kPdfType << true;
    QTest::newRow("PDF into a missing folder")
        << "missing/labels.pdf" << QByteArray() << false << false << "none" << QStringList{failed}
        << QStringList{} << kPdfType << false;
}

}  // namespace

void TestSaving::save_data()
{
    QTest::addColumn<QString>("name");         // in the save folder; empty: Cancel
    QTest::addColumn<QByteArray>("existing");  // what is at the name before; null: nothing
    QTest::addColumn<bool>("answer");          // to the overwrite question
    QTest::addColumn<bool>("documentGone");    // the temporary document vanished
    QTest::addColumn<QString>("expected");     // "document", "pdf", "old" or "none"
    QTest::addColumn<QStringList>("boxes");    // %1 stands for the full path
    QTest::addColumn<QStringList>("entries");  // the save folder afterwards
    QTest::addColumn<QString>("type");         // the file type chosen; empty: as it opens
    QTest::addColumn<bool>("exportFails");     // the word processor's PDF export fails

    const QByteArray old("the old file, kept unless replaced");
    const QString ask = QStringLiteral("ask: Are you sure you wish to overwrite %1 ?");
    const QString done = QStringLiteral("info: Done.");
    const QString failed = QStringLiteral("error: Form2.PushButton6_Click:130");
    const QString word;  // the type the dialog opens on

    QTest::newRow("cancel") << "" << QByteArray() << false << false << "none" << QStringList()
                            << QStringList{} << word << false;
    QTest::newRow("new name") << "labels.doc" << QByteArray() << false << false << "document"
                              << QStringList{done} << QStringList{"labels.doc"} << word << false;
    QTest::newRow("existing, No") << "labels.doc" << old << false << false << "old" << QStringList{ask}
                                  << QStringList{"labels.doc"} << word << false;
    QTest::newRow("existing, Yes") << "labels.doc" << old << true << false << "document"
                                   << QStringList{ask, done} << QStringList{"labels.doc"} << word << false;
    QTest::newRow("name without extension kept")
        << "labels" << QByteArray() << false << false << "document" << QStringList{done}
        << QStringList{"labels"} << word << false;
    QTest::newRow("folder missing") << "missing/labels.doc" << QByteArray() << false << false << "none"
                                    << QStringList{failed} << QStringList{} << word << false;
    QTest::newRow("inside a file, not a folder")
        << "notes.txt/labels.doc" << QByteArray() << false << false << "none" << QStringList{failed}
        << QStringList{"notes.txt"} << word << false;
    QTest::newRow("a folder in the way, Yes")
        << "labels.doc" << QByteArray("<folder>") << true << false << "none" << QStringList{ask, failed}
        << QStringList{"labels.doc"} << word << false;
    QTest::newRow("document vanished, new name") << "labels.doc" << QByteArray() << false << true << "none"
                                                 << QStringList{failed} << QStringList{} << word << false;
    QTest::newRow("document vanished, Yes keeps the old file")
        << "labels.doc" << old << true << true << "old" << QStringList{ask, failed}
        << QStringList{"labels.doc"} << word << false;
    AddPdfSaveRows(old, ask, done, failed);
}

namespace {

// The document shown in the preview as the run holds it; with `gone`, its temporary
// file removed again.
void HoldDocument(PreviewFixture& fx, const QByteArray& document, bool gone)
{
    const QString shown = fx.env.tempFolder() + QStringLiteral("/tavrik13572468.doc");
    QVERIFY(WriteFile(shown, document));
    QCOMPARE(fx.putHeldDocument(shown), WhyNot());
    if (gone)
        QVERIFY(QFile::remove(fx.form->wordFile()));
}

// The save folder, and what is in the way of a save to `name` before it: the file
// "notes.txt" that the name goes into, a folder at `path` or the file `existing`.
void PlaceExisting(const QString& folder, const QString& name, const QString& path,
                   const QByteArray& existing)
{
    QVERIFY(QDir().mkpath(folder));
    if (name.startsWith(QLatin1String("notes.txt/")))
        QVERIFY(WriteFile(folder + QStringLiteral("/notes.txt"), "a file"));
    if (existing == "<folder>")
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    else if (!existing.isNull())
        QVERIFY(WriteFile(path, existing));
}

// The first box is the save dialog, on the Word type with both types to choose from.
void CheckSaveDialog(const FakeDialogs& dialogs)
{
    QVERIFY(!dialogs.shown.isEmpty());
    QCOMPARE(int(dialogs.shown[0].kind), int(FakeDialogs::Kind::SaveFile));
    QCOMPARE(dialogs.shown[0].caption, QStringLiteral("Save File"));
    QCOMPARE(dialogs.shown[0].text, kWordType);
    QCOMPARE(dialogs.shown[0].types, (QStringList{kWordType, kPdfType}));
}

// What is at `path` after the save: the document, its PDF, the old file, the folder
// that was in the way, or nothing.
void CheckAtTheName(const QString& expected, const QString& path, const QByteArray& document,
                    const QByteArray& existing)
{
    if (expected == QLatin1String("document"))
        QVERIFY(ReadFile(path) == document);
    else if (expected == QLatin1String("pdf"))
        QCOMPARE(ReadFile(path), PdfOf(document));
    else if (expected == QLatin1String("old"))
        QCOMPARE(ReadFile(path), existing);
    else if (existing == "<folder>")
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
    else if (!path.isEmpty())
        QVERIFY(!QFile::exists(path));
}

// The office is asked for a PDF exactly when one is to be written, of the temporary
// document.
void CheckPdfAsked(const ExportStandIn& office, const QString& document, bool asked)
{
    QCOMPARE(office.calls.size(), asked ? 1 : 0);
    if (!office.calls.isEmpty())
        QVERIFY(office.calls[0].startsWith(document + QStringLiteral(" -> ")));
}

}  // namespace

void TestSaving::save()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, existing);
    QFETCH(bool, answer);
    QFETCH(bool, documentGone);
    QFETCH(QString, expected);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, entries);
    QFETCH(QString, type);
    QFETCH(bool, exportFails);

    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    office.fails = exportFails;
    form.setPdfExport(office.function());
    const QByteArray document = DocumentBytes();
    HoldDocument(fx, document, documentGone);
    if (QTest::currentTestFailed())
        return;

    const QString folder = fx.env.root() + QStringLiteral("/saved");
    const QString path = name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
    PlaceExisting(folder, name, path, existing);
    if (QTest::currentTestFailed())
        return;
    fx.dialogs.saveAnswers = QStringList{path};
    fx.dialogs.questionAnswers = {answer};
    fx.dialogs.saveTypeAnswers = QStringList{type};

    QTest::mouseClick(form.saveButton(), Qt::LeftButton);

    CheckSaveDialog(fx.dialogs);
    if (QTest::currentTestFailed())
        return;
    QStringList expectedBoxes;
    for (const QString& box : boxes)
        expectedBoxes << (box.contains(QLatin1String("%1")) ? box.arg(path) : box);
    QCOMPARE(fx.dialogs.boxesAfterTheFirst(false), expectedBoxes);

    CheckAtTheName(expected, path, document, existing);
    if (QTest::currentTestFailed())
        return;
    // Nothing half-written or temporary is left beside the target.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             entries);
    // Saving keeps the temporary document, and a PDF made aside is gone.
    QCOMPARE(QFile::exists(form.wordFile()), !documentGone);
    QCOMPARE(QDir(fx.env.tempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             documentGone ? QStringList() : QStringList{QFileInfo(form.wordFile()).fileName()});
    const bool pdf = expected == QLatin1String("pdf") || type == kPdfType ||
                     name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const bool written = boxes.contains(QStringLiteral("info: Done.")) ||
                         boxes.contains(QStringLiteral("error: Form2.PushButton6_Click:130"));
    CheckPdfAsked(office, form.wordFile(), pdf && written);
}

void TestSaving::twoNamesGiveTwoCopies()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    const QByteArray document = DocumentBytes();
    const QString shown = fx.env.tempFolder() + QStringLiteral("/tavrik97531864.doc");
    QVERIFY(WriteFile(shown, document));
    QCOMPARE(fx.putHeldDocument(shown), WhyNot());
    const QString first = fx.env.root() + QStringLiteral("/first.doc");
    const QString second = fx.env.root() + QStringLiteral("/second.doc");
    fx.dialogs.saveAnswers = QStringList{first, second};

    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);

    QVERIFY(ReadFile(first) == document);
    QVERIFY(ReadFile(second) == document);
    QVERIFY(ReadFile(form.wordFile()) == document);
    QCOMPARE(fx.dialogs.texts(), (QStringList{"Word Files (*.doc)", "Done.", "Word Files (*.doc)", "Done."}));
}

void TestSaving::emptyDocumentIsNoSheet_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("existing");  // a file at the name, replaced when saving
    QTest::newRow("Word type") << kWordType << false;
    QTest::newRow("Word type, over a file") << kWordType << true;
    QTest::newRow("PDF type") << kPdfType << false;
}

// An empty document (an office that saved nothing) is no sheet: the save is reported
// as failed, nothing is written or replaced, and there is no "Done.".
void TestSaving::emptyDocumentIsNoSheet()
{
    QFETCH(QString, type);
    QFETCH(bool, existing);
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    form.setPdfExport(office.function());
    const QString shown = fx.env.tempFolder() + QStringLiteral("/tavrik24681357.doc");
    QVERIFY(WriteFile(shown, QByteArray()));
    QCOMPARE(fx.putHeldDocument(shown), WhyNot());
    const QString path = fx.env.root() + QStringLiteral("/labels");
    const QByteArray old("the old file");
    if (existing)
        QVERIFY(WriteFile(path, old));
    fx.dialogs.saveAnswers = QStringList{path};
    fx.dialogs.questionAnswers = {true};
    fx.dialogs.saveTypeAnswers = QStringList{type};

    QTest::mouseClick(form.saveButton(), Qt::LeftButton);

    QStringList boxes{QStringLiteral("error: Form2.PushButton6_Click:130")};
    if (existing)
        boxes.prepend(QStringLiteral("ask: Are you sure you wish to overwrite %1 ?").arg(path));
    QCOMPARE(fx.dialogs.boxesAfterTheFirst(false), boxes);
    QVERIFY2(fx.dialogs.shown.last().text.startsWith("The label document " + form.wordFile() + " is empty"),
             qPrintable(fx.dialogs.shown.last().text));
    QCOMPARE(QFileInfo::exists(path), existing);
    if (existing)
        QCOMPARE(ReadFile(path), old);
    QCOMPARE(office.calls, QStringList());
}

// "Save as PDF..." in the page's menu: the same dialog, opening on the PDF type, and a
// name without an ending saved with ".pdf".
void TestSaving::saveAsPdfFromThePageMenu()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    form.setPdfExport(office.function());
    const QByteArray document = DocumentBytes();
    QVERIFY(WriteFile(fx.env.tempFolder() + QStringLiteral("/tavrik24681357.doc"), document));
    QVERIFY(fx.showPage(DrawPage(680, 880), fx.env.tempFolder() + QStringLiteral("/tavrik24681357.doc")));
    QVERIFY(form.document().holdsAt());
    const QString target = fx.env.root() + QStringLiteral("/sheet");
    fx.dialogs.saveAnswers = QStringList{target};

    const QStringList items =
        ChooseFromContextMenu(form.pagePicture(), QPoint(40, 40), QStringLiteral("Save as PDF..."));

    QCOMPARE(items, (QStringList{"Print...", "Save as PDF..."}));
    QCOMPARE(fx.dialogs.shown.size(), 2);
    QCOMPARE(fx.dialogs.shown[0].caption, QStringLiteral("Save File"));
    QCOMPARE(fx.dialogs.shown[0].text, kPdfType);
    QCOMPARE(fx.dialogs.shown[0].types, (QStringList{kWordType, kPdfType}));
    QCOMPARE(fx.dialogs.shown[1].text, QStringLiteral("Done."));
    QCOMPARE(ReadFile(target + QStringLiteral(".pdf")), PdfOf(document));
    QVERIFY(!QFileInfo::exists(target));
}

// The name the file is saved under, from the name typed and the type chosen: the PDF
// type ends a name without an ending in ".pdf" and asks about that name when it
// exists; any ending typed is kept, and the Word type adds nothing.
void TestSaving::pdfTypeGivesTheNameItsEnding_data()
{
    QTest::addColumn<QString>("typed");  // in the save folder
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("existing");  // files in the folder before, each "old"
    QTest::addColumn<QString>("savedAs");       // the name that gets the sheet
    QTest::addColumn<QString>("what");          // "pdf" or "document"
    QTest::addColumn<bool>("asked");            // the overwrite question, about savedAs

    const QString word = kWordType;
    const QString pdf = kPdfType;
    QTest::newRow("no ending") << "sheet" << pdf << QStringList() << "sheet.pdf"
                               << "pdf" << false;
    QTest::newRow(".pdf kept") << "sheet.pdf" << pdf << QStringList() << "sheet.pdf"
                               << "pdf" << false;
    QTest::newRow(".PDF kept") << "sheet.PDF" << pdf << QStringList() << "sheet.PDF"
                               << "pdf" << false;
    QTest::newRow("another ending kept") << "sheet.labels" << pdf << QStringList() << "sheet.labels"
                                         << "pdf" << false;
    QTest::newRow("a dot in the folder is no ending")
        << "v1.2/sheet" << pdf << QStringList() << "v1.2/sheet.pdf"
        << "pdf" << false;
    QTest::newRow("hidden name has no ending") << ".sheet" << pdf << QStringList() << ".sheet.pdf"
                                               << "pdf" << false;
    QTest::newRow("a dot at the end") << "sheet." << pdf << QStringList() << "sheet.pdf"
                                      << "pdf" << false;
    QTest::newRow("asks about the name with its ending")
        << "sheet" << pdf << QStringList{"sheet.pdf"} << "sheet.pdf"
        << "pdf" << true;
    QTest::newRow("the name as typed is not asked about")
        << "sheet" << pdf << QStringList{"sheet"} << "sheet.pdf"
        << "pdf" << false;
    QTest::newRow("Word type adds nothing") << "sheet" << word << QStringList() << "sheet"
                                            << "document" << false;
    QTest::newRow("Word type, over a file without ending")
        << "sheet" << word << QStringList{"sheet", "sheet.pdf"} << "sheet"
        << "document" << true;
}

void TestSaving::pdfTypeGivesTheNameItsEnding()
{
    QFETCH(QString, typed);
    QFETCH(QString, type);
    QFETCH(QStringList, existing);
    QFETCH(QString, savedAs);
    QFETCH(QString, what);
    QFETCH(bool, asked);

    Overwrite save;
    const QString folder = save.folder + QLatin1Char('/');
    QVERIFY(QDir().mkpath(QFileInfo(folder + typed).path()));
    const QByteArray old("old");
    for (const QString& name : existing)
        QVERIFY(WriteFile(folder + name, old));
    save.path = folder + typed;

    QStringList boxes{QStringLiteral("Done.")};
    if (asked)
        boxes.prepend(QStringLiteral("Are you sure you wish to overwrite %1 ?").arg(folder + savedAs));
    QCOMPARE(save.save(type), boxes);

    CheckAtTheName(what, folder + savedAs, save.document, old);
    // Nothing else is written, and the files that were there stay as they were.
    QStringList expected = existing;
    if (!expected.contains(savedAs))
        expected << savedAs;
    expected.sort();
    QStringList found;
    for (QDirIterator it(save.folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next().mid(folder.size());
    found.sort();
    QCOMPARE(found, expected);
    for (const QString& name : existing)
        if (name != savedAs)
            QCOMPARE(ReadFile(folder + name), old);
}

// Saving over a file keeps what a careful editor keeps: who owns it, who else may
// read it, its attributes, and every other name it has.
void TestSaving::overwriteKeepsWhatTheFileHad_data()
{
    QTest::addColumn<QString>("kept");
    QTest::newRow("permission bits") << "mode";
    QTest::newRow("group") << "group";
    QTest::newRow("owner and group, as root") << "owner";
    QTest::newRow("ACL") << "acl";
    QTest::newRow("user attribute") << "xattr";
    QTest::newRow("hard link") << "hard link";
    QTest::newRow("hard link to a longer file") << "hard link, longer";
    // The link stays and the file it names is replaced, as the save always did.
    QTest::newRow("symbolic link") << "symlink";
}

namespace {

// A file to be saved over, given the one thing of `kept` that the save must keep,
// and what it had before the save.
struct KeptFile {
    explicit KeptFile(const QString& what) : kept(what) {}

    QString kept;
    Overwrite save;
    QByteArray native = QFile::encodeName(save.path);
    QString other = save.folder + QStringLiteral("/other name.doc");
    QString real = save.folder + QStringLiteral("/real.doc");
    QByteArray old = kept.endsWith(QLatin1String("longer")) ? QByteArray(400000, 'x') : "old labels";
    QStringList entries{QStringLiteral("labels.doc")};
    struct stat before {};
    gid_t group = 0;
    uid_t owner = 0;
    QByteArray acl;              // as getfacl gave it before the save
    const char* skip = nullptr;  // why this machine cannot give the file what is kept

    // The file whose mode and owners count: with a symbolic link, the one it names.
    QString target() const { return kept == QLatin1String("symlink") ? real : save.path; }
    void place();
    void give();
    void checkKept(const struct stat& after) const;
};

// The old file at the name, or a symbolic link there to it, readable by others.
void KeptFile::place()
{
    if (kept == QLatin1String("symlink")) {
        QVERIFY(WriteFile(real, old));
        QVERIFY(::symlink("real.doc", native.constData()) == 0);
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0604) == 0);
        entries << QStringLiteral("real.doc");
    } else {
        QVERIFY(WriteFile(save.path, old));
        QVERIFY(::chmod(native.constData(), 0604) == 0);
    }
    before = StatOf(save.path);
    group = before.st_gid;
    owner = before.st_uid;
}

// What is kept, given to the old file; `skip` says why it cannot be here.
void KeptFile::give()
{
    if (kept == QLatin1String("group")) {
        group = OtherGroup();
        if (group == gid_t(-1)) {
            skip = "this user is a member of no group but its own";
            return;
        }
        QVERIFY(::chown(native.constData(), uid_t(-1), group) == 0);
    } else if (kept == QLatin1String("owner")) {
        if (::geteuid() != 0) {
            skip = "only root may give a file to another user";
            return;
        }
        owner = 4243;
        group = 4242;
        QVERIFY(::chown(native.constData(), owner, group) == 0);
    } else if (kept == QLatin1String("acl")) {
        QByteArray out;
        if (RunAclTool(QStringLiteral("setfacl"), {"-m", "u:4243:rw-,g:4242:r--", save.path}, &out) != 0) {
            if (out.contains("not supported")) {
                skip = "the test folder's file system has no ACLs";
                return;
            }
            QFAIL(out.constData());
        }
        QCOMPARE(RunAclTool(QStringLiteral("getfacl"), {"--omit-header", "--numeric", save.path}, &acl), 0);
        QVERIFY2(acl.contains("user:4243:rw-") && acl.contains("group:4242:r--"), acl.constData());
    } else if (kept == QLatin1String("xattr")) {
        if (::setxattr(native.constData(), "user.vennamor.colour", "blue", 4, 0) != 0) {
            if (errno == ENOTSUP) {
                skip = "the test folder's file system has no user attributes";
                return;
            }
            QFAIL(std::strerror(errno));
        }
    } else if (kept.startsWith(QLatin1String("hard link"))) {
        QVERIFY(::link(native.constData(), QFile::encodeName(other).constData()) == 0);
        entries << QStringLiteral("other name.doc");
    }
}

// What is kept, still there after the save (`after`: the target's state).
void KeptFile::checkKept(const struct stat& after) const
{
    if (kept == QLatin1String("acl")) {
        QByteArray now;
        QCOMPARE(RunAclTool(QStringLiteral("getfacl"), {"--omit-header", "--numeric", save.path}, &now), 0);
        QCOMPARE(now, acl);
    } else if (kept == QLatin1String("xattr")) {
        char value[16] = {};
        QCOMPARE(::getxattr(native.constData(), "user.vennamor.colour", value, sizeof value), ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("blue"));
    } else if (kept.startsWith(QLatin1String("hard link"))) {
        QVERIFY(ReadBytes(other) == save.document);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
    } else if (kept == QLatin1String("symlink")) {
        QVERIFY(S_ISLNK(StatOf(save.path).st_mode));
        QCOMPARE(QFile::symLinkTarget(save.path), real);
    }
}

}  // namespace

void TestSaving::overwriteKeepsWhatTheFileHad()
{
    QFETCH(QString, kept);
    KeptFile file(kept);
    file.place();
    if (QTest::currentTestFailed())
        return;
    file.give();
    if (file.skip)
        QSKIP(file.skip);
    if (QTest::currentTestFailed())
        return;
    Overwrite& save = file.save;
    const mode_t mode = StatOf(file.target()).st_mode & 07777;

    QCOMPARE(save.save(), (QStringList{save.question(), QStringLiteral("Done.")}));

    QVERIFY(ReadBytes(save.path) == save.document);
    QCOMPARE(FilesIn(save.folder), file.entries);
    const struct stat after = StatOf(file.target());
    QCOMPARE(after.st_mode & 07777, mode);
    QCOMPARE(after.st_uid, file.owner);
    QCOMPARE(after.st_gid, file.group);
    file.checkKept(after);
}

// A file of another user and a group that is not ours: the copy is ours, on our
// group, and that group gets no more than everybody had on the old file, so its
// members gain nothing the old group's had.
void TestSaving::overwriteOnAGroupNotOurs()
{
    if (::geteuid() != 0)
        QSKIP("only root may give a file to another user and group, to set up the old file");
    Overwrite save;
    const QByteArray native = QFile::encodeName(save.path);
    QVERIFY(WriteFile(save.path, "old labels"));
    QVERIFY(::chown(native.constData(), 4243, 4242) == 0);
    QVERIFY(::chmod(native.constData(), 02674) == 0);
    QStringList boxes;
    {
        const WithoutCapability held(CAP_CHOWN);
        QVERIFY2(held.error().isEmpty(), qPrintable(held.error()));
        boxes = save.save();
    }

    QCOMPARE(boxes, (QStringList{save.question(), QStringLiteral("Done.")}));
    QVERIFY(ReadBytes(save.path) == save.document);
    const struct stat after = StatOf(save.path);
    QCOMPARE(after.st_uid, ::geteuid());
    QCOMPARE(after.st_gid, ::getegid());
    QCOMPARE(after.st_mode & 07777, mode_t(0644));
}

// A disk too full for the document: the box gives the system's reason, and the old
// file, all of its names, stays as it was.
void TestSaving::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("size");  // of the tmpfs the folder is
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("hardLink");
    // The document is 300,000 bytes.
    QTest::newRow("new name") << "64k" << false << false;
    QTest::newRow("over a file") << "64k" << true << false;
    QTest::newRow("hard link, no room for the copy beside") << "64k" << true << true;
    // The copy beside fits, the file grown to the document's length in place does not.
    QTest::newRow("hard link, no room to write in place") << "400k" << true << true;
}

void TestSaving::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, size);
    QFETCH(bool, existing);
    QFETCH(bool, hardLink);
    if (::geteuid() != 0)
        QSKIP("a full disk is made with a tmpfs, which only root may mount");
    Overwrite save;
    TmpfsMount disk;
    QVERIFY2(disk.mount(save.folder, size), qPrintable(disk.error()));
    const QString other = save.folder + QStringLiteral("/other name.doc");
    const QByteArray old("old labels");
    QStringList entries;
    if (existing) {
        QVERIFY(WriteFile(save.path, old));
        entries << QStringLiteral("labels.doc");
    }
    if (hardLink) {
        QVERIFY(::link(QFile::encodeName(save.path).constData(), QFile::encodeName(other).constData()) == 0);
        entries << QStringLiteral("other name.doc");
    }
    const ino_t inode = StatOf(save.path).st_ino;

    const QStringList boxes = save.save();

    const QString why = QStringLiteral("Cannot save %1: No space left on device").arg(save.path);
    QCOMPARE(boxes.size(), existing ? 2 : 1);
    QVERIFY2(boxes.last().contains(why), qPrintable(boxes.last()));
    QCOMPARE(save.fx.dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
    QCOMPARE(FilesIn(save.folder), entries);
    if (existing) {
        QCOMPARE(ReadBytes(save.path), old);
        QCOMPARE(StatOf(save.path).st_ino, inode);
    }
    if (hardLink)
        QCOMPARE(ReadBytes(other), old);
}

// A named pipe, a socket or a device at the chosen name is no file to save over:
// the save is refused with what it is, nothing is written to it (a pipe's reader
// gets nothing, a device is never opened) and it is not replaced by a file. On a
// tmpfs of the test's own when root, so that no node is ever made in the real /dev.
void TestSaving::targetThatIsNoFileIsLeftAsItIs_data()
{
    QTest::addColumn<QString>("kind");  // "fifo", "socket", "char", "block"
    QTest::addColumn<int>("major");     // of a device node
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("throughLink");  // the name is a link to the entry
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("what");  // as the message says it

    QTest::newRow("named pipe") << "fifo" << 0 << 0 << false << QString() << "a named pipe";
    QTest::newRow("named pipe, PDF") << "fifo" << 0 << 0 << false << kPdfType << "a named pipe";
    QTest::newRow("named pipe behind a link") << "fifo" << 0 << 0 << true << QString() << "a named pipe";
    QTest::newRow("socket") << "socket" << 0 << 0 << false << QString() << "a socket";
    // The numbers of /dev/null and /dev/full; the block device's major is one
    // reserved for local use, so it reaches no driver should anything open it.
    QTest::newRow("the null device's node") << "char" << 1 << 3 << false << QString() << "a device";
    QTest::newRow("the full device's node") << "char" << 1 << 7 << false << QString() << "a device";
    QTest::newRow("the full device's node, PDF") << "char" << 1 << 7 << false << kPdfType << "a device";
    QTest::newRow("block device node") << "block" << 240 << 0 << false << QString() << "a device";
}

namespace {

// A named pipe with a reader on it, a listening socket or a device node, closed again
// at its end.
struct NoFileEntry {
    int socketFd = -1;
    int reader = -1;

    NoFileEntry() = default;
    NoFileEntry(const NoFileEntry&) = delete;
    NoFileEntry& operator=(const NoFileEntry&) = delete;
    ~NoFileEntry()
    {
        if (socketFd >= 0)
            ::close(socketFd);
        if (reader >= 0)
            ::close(reader);
    }
    void make(const QString& kind, const QByteArray& native, int major, int minor);
};

void NoFileEntry::make(const QString& kind, const QByteArray& native, int major, int minor)
{
    if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(native.constData(), 0666) == 0);
        // With a reader there, a writer's open would not block: what it wrote would show.
        reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
    } else if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(socketFd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QVERIFY(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(socketFd, 1) == 0);
    } else {
        const mode_t node = kind == QLatin1String("char") ? S_IFCHR : S_IFBLK;
        QVERIFY2(::mknod(native.constData(), node | 0666, makedev(major, minor)) == 0, std::strerror(errno));
    }
}

}  // namespace

void TestSaving::targetThatIsNoFileIsLeftAsItIs()
{
    QFETCH(QString, kind);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, throughLink);
    QFETCH(QString, type);
    QFETCH(QString, what);
    const bool device = kind == QLatin1String("char") || kind == QLatin1String("block");
    if (device && ::geteuid() != 0)
        QSKIP("only root may make a device node");
    Overwrite save;
    TmpfsMount disk;
    if (::geteuid() == 0)
        QVERIFY2(disk.mount(save.folder, QStringLiteral("1m")), qPrintable(disk.error()));
    const QString entry = throughLink ? save.folder + QStringLiteral("/pipe") : save.path;
    NoFileEntry made;
    made.make(kind, QFile::encodeName(entry), major, minor);
    if (QTest::currentTestFailed())
        return;
    if (throughLink)
        QVERIFY(::symlink("pipe", QFile::encodeName(save.path).constData()) == 0);
    const QString before = EntryOf(entry);
    const QStringList entries = FilesIn(save.folder);

    const QStringList boxes = save.save(type);

    const QString why =
        throughLink ? QStringLiteral("Cannot save %1: it leads to %2, which is %3, not a regular file")
                          .arg(save.path, entry, what)
                    : QStringLiteral("Cannot save %1: it is %2, not a regular file").arg(save.path, what);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), save.question());
    QVERIFY2(boxes.last().contains(why), qPrintable(boxes.last()));
    QCOMPARE(save.fx.dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
    QCOMPARE(EntryOf(entry), before);
    QCOMPARE(FilesIn(save.folder), entries);
    if (throughLink)
        QCOMPARE(QFileInfo(save.path).symLinkTarget(), entry);
    if (made.reader >= 0) {
        char byte;
        QVERIFY(::read(made.reader, &byte, 1) <= 0);
    }
    QCOMPARE(save.office.calls, QStringList());  // refused before the office's work
}

// A file that may be written, in a folder that takes no new entry from this user:
// it is written in place (every other name of it shows the new sheet), as long as
// there is room for it; a full disk says so and leaves it whole. Only a write that
// fails after the room was claimed cuts the file off, and the message says so. Root
// is held to the modes for the save, as any user is.
void TestSaving::fileInAFolderWeMayNotWrite_data()
{
    QTest::addColumn<QString>("file");  // "writable", "hard link", "read-only"
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fault");    // "full": no room left; "limit": a file-size limit
    QTest::addColumn<QString>("outcome");  // "document", "pdf", or the failure's reason

    QTest::newRow("writable file") << "writable" << QString() << ""
                                   << "document";
    QTest::newRow("writable file, PDF") << "writable" << kPdfType << ""
                                        << "pdf";
    QTest::newRow("hard-linked file") << "hard link" << QString() << ""
                                      << "document";
    QTest::newRow("read-only file") << "read-only" << QString() << ""
                                    << "Permission denied";
    QTest::newRow("writable file, disk full") << "writable" << QString() << "full"
                                              << "No space left on device";
    QTest::newRow("hard-linked file, disk full") << "hard link" << QString() << "full"
                                                 << "No space left on device";
    // The limit is met after the room was claimed, part of the way through.
    QTest::newRow("writable file, cut off midway") << "writable" << QString() << "limit"
                                                   << "File too large";
}

namespace {

// The old file at the save's name, read-only or not, with `other` a second name of
// it when asked.
void PlaceOldFile(const Overwrite& save, const QString& file, const QByteArray& old, const QString& other)
{
    QVERIFY(WriteFile(save.path, old));
    QVERIFY(::chmod(QFile::encodeName(save.path).constData(),
                    file == QLatin1String("read-only") ? 0444 : 0644) == 0);
    if (file == QLatin1String("hard link"))
        QVERIFY(::link(QFile::encodeName(save.path).constData(), QFile::encodeName(other).constData()) == 0);
}

// Whatever room is left in `folder` goes to a file of its own: the document fits nowhere.
void FillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
}

// The save with root held to the modes, and with `limited` files held to `limit`
// bytes meanwhile: its boxes in `boxes`.
void SaveHeldToModes(Overwrite& save, const QString& type, bool limited, qint64 limit, QStringList& boxes)
{
    const WithoutCapability held(CAP_DAC_OVERRIDE);
    QVERIFY2(held.error().isEmpty(), qPrintable(held.error()));
    struct rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (limited) {
        struct rlimit small = before;
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    boxes = save.save(type);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
}

}  // namespace

void TestSaving::fileInAFolderWeMayNotWrite()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    const bool full = fault == QLatin1String("full");
    if (full && ::geteuid() != 0)
        QSKIP("a full disk is made with a tmpfs, which only root may mount");
    Overwrite save;
    TmpfsMount disk;
    if (full)
        QVERIFY2(disk.mount(save.folder, QStringLiteral("64k")), qPrintable(disk.error()));
    const QByteArray old("old labels");
    const QString other = save.folder + QStringLiteral("/other name.doc");
    PlaceOldFile(save, file, old, other);
    if (QTest::currentTestFailed())
        return;
    if (full)
        FillUp(save.folder);
    if (QTest::currentTestFailed())
        return;
    const QStringList entries = FilesIn(save.folder);
    const ino_t inode = StatOf(save.path).st_ino;
    QVERIFY(::chmod(QFile::encodeName(save.folder).constData(), 0555) == 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(save.folder).constData(), 0755); });
    const qint64 limit = 1000;

    QStringList boxes;
    SaveHeldToModes(save, type, fault == QLatin1String("limit"), limit, boxes);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(FilesIn(save.folder), entries);
    QCOMPARE(StatOf(save.path).st_ino, inode);
    const QByteArray expected = outcome == QLatin1String("document") ? save.document
                                : outcome == QLatin1String("pdf")    ? PdfOf(save.document)
                                : fault == QLatin1String("limit")    ? save.document.left(limit)
                                                                     : old;
    QVERIFY(ReadBytes(save.path) == expected);
    if (file == QLatin1String("hard link"))
        QVERIFY(ReadBytes(other) == expected);
    if (outcome == QLatin1String("document") || outcome == QLatin1String("pdf")) {
        QCOMPARE(boxes, (QStringList{save.question(), QStringLiteral("Done.")}));
    } else {
        QCOMPARE(boxes.size(), 2);
        QString why = QStringLiteral("Cannot save %1: %2").arg(save.path, outcome);
        if (fault == QLatin1String("limit"))
            why += QStringLiteral("; the file was written only in part.");
        QVERIFY2(boxes.last().contains(why), qPrintable(boxes.last()));
        if (fault != QLatin1String("limit"))
            QVERIFY2(!boxes.last().contains(QLatin1String("in part")), qPrintable(boxes.last()));
    }
}

// The document's name given to another file after its page was shown (a link to
// another file, or a file renamed over it): that file is no sheet of this run's, so
// it is neither copied nor handed to the office for a PDF, and nothing is written.
void TestSaving::documentReplacedAfterItWasShown_data()
{
    QTest::addColumn<bool>("link");  // a link to the other file; else the file itself
    QTest::addColumn<QString>("type");
    QTest::newRow("a link to another file") << true << QString();
    QTest::newRow("a link to another file, PDF") << true << kPdfType;
    QTest::newRow("another file renamed over it") << false << QString();
    QTest::newRow("another file renamed over it, PDF") << false << kPdfType;
}

void TestSaving::documentReplacedAfterItWasShown()
{
    QFETCH(bool, link);
    QFETCH(QString, type);
    Overwrite save;
    const QString document = save.fx.form->wordFile();
    const QString planted = save.fx.env.root() + QStringLiteral("/planted.doc");
    const QByteArray theirs("Jane Q / 1 Main St");
    QVERIFY(WriteFile(planted, theirs));
    if (link)
        QVERIFY(QFile::remove(document) && QFile::link(planted, document));
    else
        QVERIFY(::rename(QFile::encodeName(planted).constData(), QFile::encodeName(document).constData()) ==
                0);

    const QStringList boxes = save.save(type);

    QCOMPARE(boxes.size(), 1);
    const QString why =
        QStringLiteral("The label document %1 is not the file this window shows any more").arg(document);
    QVERIFY2(boxes.first().contains(why), qPrintable(boxes.first()));
    QCOMPARE(save.fx.dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
    QCOMPARE(FilesIn(save.folder), QStringList());
    QCOMPARE(save.office.calls, QStringList());
    QCOMPARE(ReadBytes(document), theirs);
}

// Refused while its name leads nowhere, the document is the window's own again once
// it is back under its name: the refusal let go of nothing.
void TestSaving::documentMovedAwayAndBack()
{
    Overwrite save;
    const QString document = save.fx.form->wordFile();
    const QString away = save.fx.env.root() + QStringLiteral("/away.doc");
    QVERIFY(QFile::rename(document, away));
    QCOMPARE(save.save().size(), 1);
    QCOMPARE(save.fx.dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
    QCOMPARE(FilesIn(save.folder), QStringList());

    QVERIFY(QFile::rename(away, document));
    save.fx.dialogs.clear();
    QCOMPARE(save.save(), QStringList{QStringLiteral("Done.")});
    QVERIFY(ReadBytes(save.path) == save.document);
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestSaving)
#include "test_saving.moc"
