// The PDF and the printed sheet with the real office: a sheet made as a person
// makes it, saved as PDF and printed on the test's own print system. The PDF is
// one US Letter page with every label's words inside its label; the printed page is
// the document's own page to within a pixel at 150 dpi. Labels left out of a print
// or a PDF leave their places blank and every other label where it was, while the
// document and the preview stay the whole sheet.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/LabelRange.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/PageRaster.h"
#include "support/PrivateCups.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"
#include "widgets/PictureBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace vennamor {

namespace {

const QString kLetter = QStringLiteral("SheetLetter");
const QString kPdfType = QStringLiteral("PDF Files (*.pdf)");
const QString kLabelText = QStringLiteral("Ada Quill 9 Lantern Row Fenwick, VT 05401");

// The fonts of a PDF that are not embedded, as pdffonts lists them.
QStringList FontsNotEmbedded(const QString& pdf)
{
    QStringList missing;
    const QStringList lines =
        QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name, type (one or two words), encoding, then emb sub uni object ID.
        if (cells.size() >= 7 && cells[cells.size() - 5] != QLatin1String("yes"))
            missing << cells[0];
    }
    return missing;
}

// Where label `label` (1..30) of the 30-up stock lies on a page at `dpi`: three
// across from 3/16 inch at a pitch of 2-3/4 inch, ten down from 1/2 inch, each 2-5/8
// by 1 inch.
QRect LabelPlace(int label, int dpi = 150)
{
    const int row = LabelRange::rowOf(label);
    const int column = LabelRange::columnOf(label);
    return QRectF((0.1875 + 2.75 * column) * dpi, (0.5 + row) * dpi, 2.625 * dpi, dpi).toAlignedRect();
}

// Labels above and below each other meet: a place counts as blank inside the
// outlines that meet there.
QRect Inside(const QRect& place)
{
    return place.adjusted(3, 3, -3, -3);
}

QString PageSize(const QString& pdf)
{
    for (const QString& line :
         QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {pdf})).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).trimmed();
    return QString();
}

}  // namespace

class TestPrintOffice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedPdfIsTheSheet();
    void failedExportKeepsTheOldFile();
    void printedPageIsTheDocumentsOwn();
    void twoCopiesGiveTwoPages();
    void theExportUsesAnOfficeOfItsOwn();
    void theExportEmptiesTheLabelsLeftOut_data();
    void theExportEmptiesTheLabelsLeftOut();
    void printedLabelsAreThoseChosen_data();
    void printedLabelsAreThoseChosen();
    void pdfOfTheWholeSheetIsAsBefore();
    void documentAndPreviewStayWhole();

private:
    PreviewWindow* preview() const { return PreviewWindowOf(*form); }
    // The page the print system got for a print of `labels`, at 150 dpi; null when
    // the print did not come out.
    QImage printed(const LabelRange& labels, QList<PdfWord>* words = nullptr);

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<PrivateCups> cups;
    QTemporaryDir work;
    std::unique_ptr<MainWindow> form;
};

void TestPrintOffice::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    QVERIFY(work.isValid());
    cups = std::make_unique<PrivateCups>();
    QVERIFY2(cups->start(), qPrintable(cups->error()));
    QVERIFY2(cups->addPrinter(kLetter, QStringLiteral("Letter"), true), qPrintable(cups->error()));

    FakeDialogs dialogs;
    form = std::make_unique<MainWindow>();
    form->show();
    form->nameBox()->setText(QStringLiteral("Ada Quill"));
    form->addressBox()->setText(QStringLiteral("9 Lantern Row"));
    form->cityBox()->setText(QStringLiteral("Fenwick"));
    form->stateBox()->setText(QStringLiteral("VT"));
    form->zipBox()->setText(QStringLiteral("05401"));
    QTest::mouseClick(form->startButton(), Qt::LeftButton);
    QCOMPARE(dialogs.texts(), QStringList());
    QVERIFY(preview());
    QTRY_VERIFY(preview()->isVisible());
    QTRY_COMPARE(preview()->fullSizePage()->picture().size(), QSize(680, 880));
}

void TestPrintOffice::cleanupTestCase()
{
    form.reset();
    cups.reset();
    env.reset();
}

// Saved as PDF through "Save Results To Word File", then once more over itself.
void TestPrintOffice::savedPdfIsTheSheet()
{
    FakeDialogs dialogs;
    const QString pdf = work.filePath(QStringLiteral("labels.pdf"));
    dialogs.saveAnswers = {pdf, pdf};
    dialogs.saveTypeAnswers = {kPdfType};
    dialogs.questionAnswers = {true};

    QTest::mouseClick(preview()->saveButton(), Qt::LeftButton);
    QCOMPARE(dialogs.texts(), (QStringList{"Word Files (*.doc)", "Done."}));

    int pages = 0;
    const QList<PdfWord> words = PdfWords(pdf, &pages);
    QCOMPARE(pages, 1);
    QVERIFY2(PageSize(pdf).startsWith(QLatin1String("612 x 792 pts")), qPrintable(PageSize(pdf)));
    QCOMPARE(LabelTexts(words), QStringList(30, kLabelText));
    QCOMPARE(FontsNotEmbedded(pdf), QStringList());

    // Over a file of that name, the Word type left selected: a PDF by its name,
    // asked about, and the file replaced by the sheet.
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("an older file");
    old.close();
    dialogs.clear();
    QTest::mouseClick(preview()->saveButton(), Qt::LeftButton);
    QCOMPARE(dialogs.texts(),
             (QStringList{"Word Files (*.doc)",
                          QStringLiteral("Are you sure you wish to overwrite %1 ?").arg(pdf), "Done."}));
    QCOMPARE(LabelTexts(PdfWords(pdf, &pages)), QStringList(30, kLabelText));
    QCOMPARE(pages, 1);
    QCOMPARE(FilesIn(work.path()), QStringList{"labels.pdf"});
}

// The office cannot make the PDF (its document is gone): the old file stays, and
// there is an error report and no "Done.".
void TestPrintOffice::failedExportKeepsTheOldFile()
{
    FakeDialogs dialogs;
    const QString document = preview()->wordFile();
    const QString away = work.filePath(QStringLiteral("away.doc"));
    QVERIFY(QFile::rename(document, away));
    const QString pdf = work.filePath(QStringLiteral("kept.pdf"));
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the old file");
    old.close();
    dialogs.saveAnswers = {pdf};
    dialogs.saveTypeAnswers = {kPdfType};
    dialogs.questionAnswers = {true};

    QTest::mouseClick(preview()->saveButton(), Qt::LeftButton);
    QVERIFY(QFile::rename(away, document));

    QCOMPARE(dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
    QVERIFY(!dialogs.texts().contains(QStringLiteral("Done.")));
    QCOMPARE(ReadBytes(pdf), QByteArray("the old file"));
    QCOMPARE(FilesIn(env->tempFolder()), QStringList{QFileInfo(document).fileName()});
}

void TestPrintOffice::printedPageIsTheDocumentsOwn()
{
    FakeDialogs dialogs;
    dialogs.printAnswers = {Dialogs::PrintChoice{kLetter, 1}};
    const QStringList before = cups->jobs(kLetter);
    QFile::remove(cups->output(kLetter));

    preview()->PrintSheet();

    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(int(dialogs.shown[0].kind), int(FakeDialogs::Kind::Print));
    QVERIFY(cups->waitUntilPrinted(kLetter));
    QCOMPARE(cups->jobs(kLetter).size(), before.size() + 1);
    // The document's own PDF, made by the office from the document alone.
    const QString own =
        ConvertWithOffice(preview()->wordFile(), QStringLiteral("pdf"), QStringLiteral("pdf"),
                          work.filePath(QStringLiteral("own")), work.filePath(QStringLiteral("profile")));
    QVERIFY(!own.isEmpty());
    QString why;
    QVERIFY2(SameWithinOnePixel(RasterPage(cups->output(kLetter)), RasterPage(own), &why), qPrintable(why));
}

void TestPrintOffice::twoCopiesGiveTwoPages()
{
    FakeDialogs dialogs;
    dialogs.printAnswers = {Dialogs::PrintChoice{kLetter, 2}};
    const QStringList before = cups->jobs(kLetter);
    QFile::remove(cups->output(kLetter));

    preview()->PrintSheet();

    QVERIFY(cups->waitUntilPrinted(kLetter));
    QCOMPARE(cups->jobs(kLetter).size(), before.size() + 1);
    int pages = 0;
    const QList<PdfWord> words = PdfWords(cups->output(kLetter), &pages);
    QCOMPARE(pages, 2);
    QCOMPARE(words.size() % 2, 0);
    QCOMPARE(LabelTexts(words.mid(0, words.size() / 2)), QStringList(30, kLabelText));
}

// The program's export with the office double: the document opened read-only,
// exported, closed, and the office ended; an export that fails ends it too.
void TestPrintOffice::theExportUsesAnOfficeOfItsOwn()
{
    for (const bool fails : {false, true}) {
        FakeDialogs dialogs;
        FakeWordFactory office;
        office.setup = [fails](FakeWordBackend::Control& c) {
            c.openText = QStringLiteral("the sheet");
            if (fails)
                c.failWith[QStringLiteral("exportPdf")] = QStringLiteral("General Error");
        };
        const QString pdf =
            work.filePath(fails ? QStringLiteral("failed.pdf") : QStringLiteral("double.pdf"));
        dialogs.saveAnswers = {pdf};

        preview()->SaveAsPdf();

        QCOMPARE(office.creations, 1);
        const auto& control = *office.backends.at(0);
        QVERIFY(control.destroyed);
        QCOMPARE(control.calls.value(0),
                 QStringLiteral("open(\"%1\", readOnly=true)").arg(preview()->wordFile()));
        if (fails) {
            QCOMPARE(control.names(), (QStringList{"open", "exportPdf", "quit"}));
            QCOMPARE(dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
            QVERIFY(dialogs.shown.last().text.startsWith(QLatin1String("General Error")));
            QVERIFY(!QFile::exists(pdf));
        } else {
            QCOMPARE(control.names(), (QStringList{"open", "exportPdf", "close", "quit"}));
            QCOMPARE(dialogs.texts().last(), QStringLiteral("Done."));
            QCOMPARE(ReadBytes(pdf), FakeWordBackend::pdfBytes(QStringLiteral("the sheet")));
        }
    }
}

void TestPrintOffice::theExportEmptiesTheLabelsLeftOut_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("fails");  // the office cannot empty them
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("pdfText");  // empty: no PDF

    const QString open = QStringLiteral("open(\"%1\", readOnly=true)");
    QTest::newRow("whole sheet: as before, nothing emptied")
        << 1 << 30 << false << QStringList{open, "exportPdf", "close(1)", "quit()"} << "the sheet";
    QTest::newRow("7 to 30") << 7 << 30 << false
                             << QStringList{open, "emptyLabelsOutside(1, 7, 30)", "exportPdf", "close(1)",
                                            "quit()"}
                             << "the sheet [labels 7 to 30]";
    QTest::newRow("label 12 alone") << 12 << 12 << false
                                    << QStringList{open, "emptyLabelsOutside(1, 12, 12)", "exportPdf",
                                                   "close(1)", "quit()"}
                                    << "the sheet [labels 12 to 12]";
    QTest::newRow("the office cannot empty them")
        << 7 << 30 << true << QStringList{open, "emptyLabelsOutside(1, 7, 30)", "quit()"} << "";
}

// With the office double: the labels left out are emptied in the document the export
// opened read-only, before it exports; the whole sheet is exported as it always was.
void TestPrintOffice::theExportEmptiesTheLabelsLeftOut()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, fails);
    QFETCH(QStringList, calls);
    QFETCH(QString, pdfText);
    FakeDialogs dialogs;
    FakeWordFactory office;
    office.setup = [fails](FakeWordBackend::Control& c) {
        c.openText = QStringLiteral("the sheet");
        if (fails)
            c.failWith[QStringLiteral("emptyLabelsOutside")] = QStringLiteral("The document has no labels");
    };
    const QString pdf = work.filePath(QStringLiteral("labels-%1-%2-%3.pdf").arg(first).arg(last).arg(fails));
    dialogs.saveAnswers = {pdf};
    dialogs.saveLabelsAnswers = {LabelRange::of(first, last)};

    preview()->SaveAsPdf();

    QCOMPARE(office.creations, 1);
    QStringList made = office.backends.at(0)->calls;
    for (QString& call : made)
        if (call.startsWith(QLatin1String("exportPdf(")))
            call = QStringLiteral("exportPdf");
    calls[0] = calls[0].arg(preview()->wordFile());
    QCOMPARE(made, calls);
    if (fails) {
        QCOMPARE(dialogs.reportedLines(), QStringList{"Form2.PushButton6_Click:130"});
        QVERIFY(!QFile::exists(pdf));
    } else {
        QCOMPARE(dialogs.texts().last(), QStringLiteral("Done."));
        QCOMPARE(ReadBytes(pdf), FakeWordBackend::pdfBytes(pdfText));
    }
}

QImage TestPrintOffice::printed(const LabelRange& labels, QList<PdfWord>* words)
{
    FakeDialogs dialogs;
    dialogs.printAnswers = {Dialogs::PrintChoice{kLetter, 1, labels}};
    QFile::remove(cups->output(kLetter));
    preview()->PrintSheet();
    if (dialogs.shown.size() != 1 || !cups->waitUntilPrinted(kLetter)) {
        qWarning() << "the print of" << labels.first() << "to" << labels.last()
                   << "did not come out:" << dialogs.texts();
        return QImage();
    }
    if (words)
        *words = PdfWords(cups->output(kLetter));
    return RasterPage(cups->output(kLetter));
}

void TestPrintOffice::printedLabelsAreThoseChosen_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("7 to 30, the first two rows peeled off") << 7 << 30;
    QTest::newRow("label 12 alone") << 12 << 12;
    QTest::newRow("the last label alone") << 30 << 30;
    QTest::newRow("1 to 29") << 1 << 29;
}

// Every place outside the choice blank, text, picture and outline gone; every label
// of it the whole sheet's own, at the same place to within a pixel.
void TestPrintOffice::printedLabelsAreThoseChosen()
{
    QFETCH(int, first);
    QFETCH(int, last);
    const QImage whole = printed(LabelRange());
    QVERIFY(!whole.isNull());
    QList<PdfWord> words;
    const QImage page = printed(LabelRange::of(first, last), &words);
    QVERIFY(!page.isNull());
    QCOMPARE(page.size(), whole.size());

    QStringList expected;
    for (int label = 1; label <= LabelRange::kLabels; ++label) {
        const bool kept = label >= first && label <= last;
        expected << (kept ? kLabelText : QString());
        const QRect place = LabelPlace(label);
        // The whole sheet has its outline, picture and text there to lose.
        QVERIFY(!DarkBox(whole.copy(Inside(place)), kAnyMark).isEmpty());
        if (kept) {
            QString why;
            QVERIFY2(SameWithinOnePixelIn(page, whole, place, &why, kAnyMark),
                     qPrintable(QStringLiteral("label %1: %2").arg(label).arg(why)));
        } else {
            const QRect marks = DarkBox(page.copy(Inside(place)), kAnyMark);
            QVERIFY2(marks.isEmpty(),
                     qPrintable(QStringLiteral("label %1 is not blank: marks at %2, %3 %4 x %5")
                                    .arg(label)
                                    .arg(marks.x())
                                    .arg(marks.y())
                                    .arg(marks.width())
                                    .arg(marks.height())));
        }
    }
    QCOMPARE(LabelTexts(words), expected);
}

// "Save as PDF..." with the whole sheet chosen: the PDF the sheet gave before there
// was a choice, that of "Save Results To Word File" with the PDF type, to the pixel,
// and the document's own to within one.
void TestPrintOffice::pdfOfTheWholeSheetIsAsBefore()
{
    FakeDialogs dialogs;
    const QString pdf = work.filePath(QStringLiteral("whole.pdf"));
    const QString before = work.filePath(QStringLiteral("before.pdf"));
    dialogs.saveAnswers = {pdf, before};
    dialogs.saveLabelsAnswers = {LabelRange::of(1, 30)};
    dialogs.saveTypeAnswers = {QString(), kPdfType};

    preview()->SaveAsPdf();
    preview()->saveToWordFile();

    QCOMPARE(dialogs.texts(), (QStringList{kPdfType, "Done.", "Word Files (*.doc)", "Done."}));
    int pages = 0;
    QCOMPARE(LabelTexts(PdfWords(pdf, &pages)), QStringList(30, kLabelText));
    QCOMPARE(pages, 1);
    QCOMPARE(FontsNotEmbedded(pdf), QStringList());
    const QImage page = RasterPage(pdf);
    QVERIFY(!page.isNull());
    QCOMPARE(page, RasterPage(before));
    const QString own = ConvertWithOffice(preview()->wordFile(), QStringLiteral("pdf"), QStringLiteral("pdf"),
                                          work.filePath(QStringLiteral("own-whole")),
                                          work.filePath(QStringLiteral("profile")));
    QVERIFY(!own.isEmpty());
    QString why;
    QVERIFY2(SameWithinOnePixel(page, RasterPage(own), &why), qPrintable(why));
}

// Whatever labels are printed or put in a PDF, the run's document, the preview's
// picture and the document "Save Results To Word File" saves stay the whole sheet.
void TestPrintOffice::documentAndPreviewStayWhole()
{
    const QByteArray document = ReadBytes(preview()->wordFile());
    const QImage picture = preview()->fullSizePage()->picture();
    const QImage shown = preview()->pagePicture()->picture();
    QVERIFY(!document.isEmpty());

    QVERIFY(!printed(LabelRange::of(7, 30)).isNull());
    QCOMPARE(preview()->labelRange(), LabelRange::of(7, 30));
    {
        FakeDialogs dialogs;
        const QString pdf = work.filePath(QStringLiteral("twelve.pdf"));
        dialogs.saveAnswers = {pdf};
        dialogs.saveLabelsAnswers = {LabelRange::of(12, 12)};
        preview()->SaveAsPdf();
        QCOMPARE(dialogs.shown.value(0).labels, std::optional<LabelRange>(LabelRange::of(7, 30)));
        QCOMPARE(dialogs.texts().last(), QStringLiteral("Done."));
        QStringList twelve(30, QString());
        twelve[11] = kLabelText;
        QCOMPARE(LabelTexts(PdfWords(pdf)), twelve);
    }
    QCOMPARE(preview()->labelRange(), LabelRange::of(12, 12));

    QCOMPARE(ReadBytes(preview()->wordFile()), document);
    QCOMPARE(preview()->fullSizePage()->picture(), picture);
    QCOMPARE(preview()->pagePicture()->picture(), shown);
    // The button saves the whole sheet, as a document and as a PDF.
    FakeDialogs dialogs;
    const QString doc = work.filePath(QStringLiteral("saved.doc"));
    const QString pdf = work.filePath(QStringLiteral("button.pdf"));
    dialogs.saveAnswers = {doc, pdf};
    dialogs.saveTypeAnswers = {QString(), kPdfType};
    preview()->saveToWordFile();
    preview()->saveToWordFile();
    QCOMPARE(dialogs.texts(), (QStringList{"Word Files (*.doc)", "Done.", "Word Files (*.doc)", "Done."}));
    QCOMPARE(ReadBytes(doc), document);
    QCOMPARE(LabelTexts(PdfWords(pdf)), QStringList(30, kLabelText));
    QCOMPARE(ReadBytes(preview()->wordFile()), document);
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestPrintOffice)
#include "test_print_office.moc"
