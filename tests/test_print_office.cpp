// The PDF and the printed sheet with the real office: a sheet made as a person
// makes it, saved as PDF and printed on the test's own print system. The PDF is
// one US Letter page with every label's words inside its label; the printed page is
// the document's own page to within a pixel at 150 dpi.
#include "app/Form1.h"
#include "app/Form1Generation.h"
#include "common/PictureBox.h"
#include "preview/Form2.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/PageRaster.h"
#include "support/PrivateCups.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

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

private:
    Form2* preview() const { return PreviewWindow(*form); }

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<PrivateCups> cups;
    QTemporaryDir work;
    std::unique_ptr<Form1> form;
};

void TestPrintOffice::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    QVERIFY(work.isValid());
    cups = std::make_unique<PrivateCups>();
    QVERIFY2(cups->start(), qPrintable(cups->error()));
    QVERIFY2(cups->addPrinter(kLetter, QStringLiteral("Letter"), true), qPrintable(cups->error()));

    FakeDialogs dialogs;
    form = std::make_unique<Form1>();
    form->show();
    form->Text1->setText(QStringLiteral("Ada Quill"));
    form->Text2->setText(QStringLiteral("9 Lantern Row"));
    form->Text3->setText(QStringLiteral("Fenwick"));
    form->Text4->setText(QStringLiteral("VT"));
    form->Text5->setText(QStringLiteral("05401"));
    QTest::mouseClick(form->PushButton6, Qt::LeftButton);
    QCOMPARE(dialogs.texts(), QStringList());
    QVERIFY(preview());
    QTRY_VERIFY(preview()->isVisible());
    QTRY_COMPARE(preview()->Zoom_Ori->picture().size(), QSize(680, 880));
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

    QTest::mouseClick(preview()->PushButton6, Qt::LeftButton);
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
    QTest::mouseClick(preview()->PushButton6, Qt::LeftButton);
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

    QTest::mouseClick(preview()->PushButton6, Qt::LeftButton);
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

}  // namespace vennamor

QTEST_MAIN(vennamor::TestPrintOffice)
#include "test_print_office.moc"
