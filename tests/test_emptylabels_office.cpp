// The labels left out of a print or a PDF, emptied by the real office in a document
// of four labels whose cells hold a frame anchored to their first paragraph and a
// shape anchored to a character of it: those go with the label's text, and nothing
// else does (a gap's frame, a frame on the page, the text after the table). What is
// left is read back from the office's own PDF of the document.
#include "common/AppError.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <QFile>
#include <QtTest>

namespace vennamor {

namespace {

QString Fixture(const QString& name)
{
    return SourceDir() + QStringLiteral("/tests/fixtures/word/") + name;
}

// The words of the fixture's label `n` (1..4, in reading order), each one's own.
QStringList LabelWords(int n)
{
    static const char* const names[] = {"One", "Two", "Three", "Four"};
    const QString name = QLatin1String(names[n - 1]);
    QStringList words;
    for (const char* part : {"Line", "Street", "Town", "Frame", "Shape"})
        words << name + QLatin1String(part);
    return words;
}

// What stays whatever is emptied.
const QStringList kNotLabels = {"Gap1", "Gap2", "GapFrame1", "GapFrame2", "PageWord", "AfterTable"};

}  // namespace

class TestEmptyLabelsOffice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelsLeftOutLoseTheirAnchoredObjects_data();
    void labelsLeftOutLoseTheirAnchoredObjects();
    void aDocumentWithoutLabelsFails();

private:
    // The words of the PDF of `document` with the labels outside first..last emptied.
    QStringList wordsAfterEmptying(const QString& document, int first, int last);

    TestEnvironment mEnv;
    std::unique_ptr<WordApplication> mApp;
    int mExports = 0;
};

void TestEmptyLabelsOffice::initTestCase()
{
    mApp = CreateWordApplication();
    QVERIFY(mApp);
}

void TestEmptyLabelsOffice::cleanupTestCase()
{
    if (mApp) {
        mApp->quit();
        mApp.reset();
    }
    QVERIFY(OfficeCountBecomes(mEnv.root(), 0));
}

QStringList TestEmptyLabelsOffice::wordsAfterEmptying(const QString& document, int first, int last)
{
    const QString pdf = mEnv.root() + QStringLiteral("/emptied-%1.pdf").arg(++mExports);
    auto doc = mApp->Documents.Open(document, true);
    if (!doc)
        return {QStringLiteral("(no document)")};
    try {
        doc->EmptyLabelsOutside(first, last);
        doc->ExportAsFixedFormat(pdf, wdExportFormatPDF);
    } catch (const AppError&) {
        doc->Close(0);
        throw;
    }
    doc->Close(0);
    QStringList words;
    for (const PdfWord& word : PdfWords(pdf))
        words << word.text;
    words.sort();
    return words;
}

void TestEmptyLabelsOffice::labelsLeftOutLoseTheirAnchoredObjects_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("all four") << 1 << 4 << QList<int>{1, 2, 3, 4};
    QTest::newRow("2 to 3: one of each row") << 2 << 3 << QList<int>{2, 3};
    QTest::newRow("the second row") << 3 << 4 << QList<int>{3, 4};
    QTest::newRow("the first alone") << 1 << 1 << QList<int>{1};
    QTest::newRow("the last alone") << 4 << 4 << QList<int>{4};
    QTest::newRow("from label 3 on, the sheet's end past the document's") << 3 << 30 << QList<int>{3, 4};
    QTest::newRow("beyond the document's labels") << 5 << 30 << QList<int>{};
}

void TestEmptyLabelsOffice::labelsLeftOutLoseTheirAnchoredObjects()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, kept);
    QStringList expected = kNotLabels;
    for (int label : kept)
        expected << LabelWords(label);
    expected.sort();

    QCOMPARE(wordsAfterEmptying(Fixture(QStringLiteral("anchored_labels.fodt")), first, last), expected);
    // The document itself is as it was: opened again, it has every label.
    QStringList all = kNotLabels;
    for (int label = 1; label <= 4; ++label)
        all << LabelWords(label);
    all.sort();
    QCOMPARE(wordsAfterEmptying(Fixture(QStringLiteral("anchored_labels.fodt")), 1, 4), all);
}

// A document with no table of labels has nothing to leave out: the call says so.
void TestEmptyLabelsOffice::aDocumentWithoutLabelsFails()
{
    const QString plain = mEnv.root() + QStringLiteral("/plain.fodt");
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
        "<office:body><office:text><text:p>No labels here</text:p></office:text></office:body>"
        "</office:document>\n"));
    file.close();
    QString error;
    try {
        wordsAfterEmptying(plain, 2, 3);
    } catch (const AppError& e) {
        error = e.description();
    }
    QCOMPARE(error, QStringLiteral("The document has no table of labels"));
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestEmptyLabelsOffice)
#include "test_emptylabels_office.moc"
