// The whole way with the real office, offscreen: typed values, "Start Creating
// Template", the preview, saving, "< Back" and a second run.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"
#include "widgets/PictureBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace vennamor {

namespace {

// The document converted by the office into `format` ("pdf", "txt:Text (encoded):UTF8").
QString Convert(const QString& file, const QString& format, const QString& extension, const QString& work)
{
    return ConvertWithOffice(file, format, extension, work, work + "/profile");
}

void Type(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnvironment>();
        QVERIFY(work.isValid());
        form = std::make_unique<MainWindow>();
        form->show();
    }
    void cleanupTestCase()
    {
        form.reset();
        env.reset();
    }

    void generateSaveAndGoBack()
    {
        FakeDialogs dialogs;
        Type(form->nameBox(), "Ada Quill");
        Type(form->addressBox(), "9 Lantern Row");
        Type(form->cityBox(), "Fenwick");
        Type(form->stateBox(), "VT");
        Type(form->zipBox(), "05401");
        QTest::mouseClick(form->startButton(), Qt::LeftButton);

        QCOMPARE(dialogs.texts(), QStringList());
        PreviewWindow* preview = PreviewWindowOf();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!form->isVisible());
        QTRY_COMPARE(preview->fullSizePage()->picture().size(), QSize(680, 880));
        const QString document = preview->wordFile();
        QCOMPARE(FilesIn(env->tempFolder()), QStringList({QFileInfo(document).fileName()}));

        // Read by a reader that is not the office's.
        const QString text = AntiwordText(document);
        QCOMPARE(text.count("Ada Quill"), 30);
        QCOMPARE(text.count("9 Lantern Row"), 30);
        QCOMPARE(text.count("Fenwick, VT 05401"), 30);
        QCOMPARE(text.count("Company Name", Qt::CaseInsensitive), 0);

        // Printed, every label's words sit inside its label on the 30-up stock.
        const QList<PdfWord> words = PdfWords(Convert(document, "pdf", "pdf", work.path()));
        QVERIFY(!words.isEmpty());
        QCOMPARE(LabelTexts(words), QStringList(30, "Ada Quill 9 Lantern Row Fenwick, VT 05401"));

        // Saved twice under two names: two identical copies of the document.
        const QString first = work.filePath("first.doc");
        const QString second = work.filePath("second");
        dialogs.saveAnswers = {first, second};
        QTest::mouseClick(preview->saveButton(), Qt::LeftButton);
        QTest::mouseClick(preview->saveButton(), Qt::LeftButton);
        QCOMPARE(dialogs.texts(),
                 QStringList({"Word Files (*.doc)", "Done.", "Word Files (*.doc)", "Done."}));
        QCOMPARE(ReadBytes(first), ReadBytes(document));
        QCOMPARE(ReadBytes(second), ReadBytes(document));

        // Back: the document goes, the main window comes back with its values.
        QTest::mouseClick(preview->backButton(), Qt::LeftButton);
        QVERIFY(!QFile::exists(document));
        QCOMPARE(preview->wordFile(), document);
        QVERIFY(form->isVisible());
        QVERIFY(!preview->isVisible());
        QCOMPARE(form->nameBox()->text(), QStringLiteral("Ada Quill"));
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
    }

    // Values the office could take for codes or patterns land exactly as typed, and
    // a new run shows its page at zoom 1.0 at the top-left corner. The address is too
    // long for any size: the run says that it and the line below it lose words.
    void literalValuesInASecondRun()
    {
        FakeDialogs dialogs;
        PreviewWindow* preview = PreviewWindowOf();
        QVERIFY(preview);
        preview->zoomOutOneStep();  // the old page zoomed out
        const QString name = QStringLiteral("^p & $1 \\n \"Q\" 'q' Анна 😀 .*");
        const QString address = QString(1000, QLatin1Char('x')).replace(500, 1, "address");
        form->nameBox()->setText(name);
        form->addressBox()->setText(address);
        form->cityBox()->setText(QStringLiteral("Чита"));
        form->stateBox()->setText(QString());
        form->zipBox()->setText(QStringLiteral("&&"));
        form->startSheet();

        QCOMPARE(
            dialogs.texts(),
            QStringList{"Some words do not fit on the labels, even in the smallest print, and are left off "
                        "the sheet: the Address line and the City, State and Zip Code line. Shorten them "
                        "before you print."});
        QTRY_VERIFY(preview->isVisible());
        QTRY_COMPARE(preview->pageView().zoom(), 1.0f);
        QCOMPARE(preview->pagePicture()->pos(), QPoint(0, 0));
        const QString text = QString::fromUtf8(
            ReadBytes(Convert(preview->wordFile(), "txt:Text (encoded):UTF8", "txt", work.path())));
        QCOMPARE(text.count(name), 30);
        QCOMPARE(text.count(address), 30);
        QCOMPARE(text.count(QStringLiteral("Чита,  &&")), 30);
        QTest::mouseClick(preview->backButton(), Qt::LeftButton);
    }

    // The passes run one after the other over the whole text, ignoring letter case:
    // a name holding the word "address" gets the address there in the second pass.
    void nameHoldingAddress()
    {
        FakeDialogs dialogs;
        form->nameBox()->setText(QStringLiteral("Return ADDRESS"));
        form->addressBox()->setText(QStringLiteral("9 Lantern Row"));
        form->startSheet();
        QCOMPARE(dialogs.texts(), QStringList());
        PreviewWindow* preview = PreviewWindowOf();
        const QString text = QString::fromUtf8(
            ReadBytes(Convert(preview->wordFile(), "txt:Text (encoded):UTF8", "txt", work.path())));
        QCOMPARE(text.count(QStringLiteral("Return 9 Lantern Row\n9 Lantern Row\n")), 30);
        if (qEnvironmentVariableIsSet("VENNAMOR_KEEP_SCREENSHOT"))
            preview->grab().save(qEnvironmentVariable("VENNAMOR_KEEP_SCREENSHOT"));
        QTest::mouseClick(preview->backButton(), Qt::LeftButton);
    }

private:
    std::unique_ptr<TestEnvironment> env;
    QTemporaryDir work;
    std::unique_ptr<MainWindow> form;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestEndToEnd)
#include "test_endtoend.moc"
