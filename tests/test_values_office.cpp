// Values that the Word 97 format cannot hold as text, with the real office: control
// characters in a value that reaches the run, and in the settings file the program
// starts from.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "app/SettingsStore.h"
#include "common/HeldDocument.h"
#include "common/Routine.h"
#include "labels/LabelSheet.h"
#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"
#include "support/ValuesHost.h"

#include <QFileInfo>
#include <QImage>
#include <QtTest>

namespace vennamor {

namespace {

QString C(char c)
{
    return QString(QChar(c));
}

}  // namespace

class TestValuesOffice : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init()
    {
        setUp();
        offices = OwnOffices();
    }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        form.reset();
        offices.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void controlCharacters_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("label");  // the words of every label
        const QString rest = QStringLiteral("9 Lantern Row Fenwick, VT 05401");
        const QStringList typed = kTypedValues;
        auto withName = [&](const QString& name) {
            QStringList v = typed;
            v[0] = name;
            return v;
        };
        // The cell mark and the anchor of a drawing in the format's own text.
        QTest::newRow("bell") << withName("Ada" + C(0x07) + "Quill") << "AdaQuill " + rest;
        QTest::newRow("backspace") << withName("Ada" + C(0x08) + " Quill") << "Ada Quill " + rest;
        QTest::newRow("vertical tab") << withName(C(0x0b) + "Ada Quill") << "Ada Quill " + rest;
        QTest::newRow("form feed") << withName("Ada Quill" + C(0x0c)) << "Ada Quill " + rest;
        // A field's begin, separator and end.
        QTest::newRow("field marks") << withName(C(0x13) + "Ada " + C(0x14) + "Quill" + C(0x15))
                                     << "Ada Quill " + rest;
        QTest::newRow("unit separator") << withName("Ada Qu" + C(0x1f) + "ill") << "Ada Quill " + rest;
        // Every control character of the format in every box at once.
        QString all;
        for (int c = 1; c < 0x20; ++c)
            if (c != '\t' && c != '\n')
                all += QChar(c);
        QStringList everywhere;
        for (const QString& v : typed)
            everywhere << v.left(1) + all + v.mid(1);
        QTest::newRow("all of them in every box") << everywhere << "Ada Quill " + rest;
    }

    // The value reaches the document without the characters the format gives a
    // meaning of its own: the office saves it, and every label holds the rest.
    void controlCharacters()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, label);
        ValuesHost host(values);
        SheetEngine engine;
        engine.run(host, {QStringLiteral("Form1.PushButton6_Click"), QStringLiteral("Form1.SaveDocAsJPG")});

        QVERIFY2(dialogs->texts().isEmpty(), qPrintable(dialogs->texts().join('\n')));
        QVERIFY(!engine.running());
        QVERIFY(!host.picture.isNull());
        QVERIFY(QFileInfo(host.document).size() > 0);
        const QString pdf =
            ConvertWithOffice(host.document, "pdf", "pdf", env->root() + "/pdf", env->root() + "/profile");
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(LabelTexts(PdfWords(pdf)), QStringList(30, label));
    }

    void delAndC1Controls_data()
    {
        QTest::addColumn<QStringList>("values");
        const QStringList typed = kTypedValues;
        auto withName = [&](const QString& name) {
            QStringList v = typed;
            v[0] = name;
            return v;
        };
        QTest::newRow("DEL") << withName(QStringLiteral("Ada\x7f Quill"));
        QTest::newRow("NEL") << withName(QStringLiteral("Ada \u0085Quill"));
        QTest::newRow("CSI and APC") << withName(QStringLiteral("\u009bAda Quill\u009f"));
        QString all = QStringLiteral("\x7f");
        for (char16_t c = 0x80; c <= 0x9f; ++c)
            all += QChar(c);
        QStringList everywhere;
        for (const QString& v : typed)
            everywhere << v.left(1) + all + v.mid(1);
        QTest::newRow("all of them in every box") << everywhere;
    }

    // DEL and the C1 controls are kept in the document by the office, as nothing a
    // label shows: they are left out, and every label holds the rest.
    void delAndC1Controls()
    {
        QFETCH(QStringList, values);
        const QString text = SheetText(values);
        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(text.count("Ada Quill\n9 Lantern Row\nFenwick, VT 05401"), 30);
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x7f || c.unicode() > 0x9f,
                     qPrintable(QStringLiteral("U+%1 is in the document")
                                    .arg(int(c.unicode()), 4, 16, QLatin1Char('0'))));
    }

    // A tab stays a tab, and a line break that a value brought from the settings file
    // breaks the label's line there.
    void tabAndLineBreakKept()
    {
        const QString text = SheetText({"Ada\tQuill\nand Bram", "9 Lantern Row", "Fenwick", "VT", "05401"});
        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(text.count("Ada\tQuill\nand Bram\n9 Lantern Row\nFenwick, VT 05401"), 30);
    }

    // A name holding a bell and a backspace in the settings file, the whole way:
    // the program starts with it, makes the sheet, shows its page and saves it.
    void fromTheSettingsFile()
    {
        SettingsStore::Write("Karvento", "Vennamor", "Text1", "Ada" + C(0x07) + "Quill" + C(0x08));
        startLikeTheProgram();
        QCOMPARE(dialogs->texts(), QStringList());
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        PreviewWindow* preview = ShownPreview();
        QVERIFY(preview && preview->isVisible());

        const QString saved = env->root() + "/labels.doc";
        dialogs->saveAnswers = {saved};
        preview->saveToWordFile();
        QCOMPARE(dialogs->texts(), QStringList({"Word Files (*.doc)", "Done."}));
        const QString pdf =
            ConvertWithOffice(saved, "pdf", "pdf", env->root() + "/pdf", env->root() + "/profile");
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(LabelTexts(PdfWords(pdf)), QStringList(30, "AdaQuill 123 Elm Street Marrowby, NH 04719"));
        preview->goBack();
    }

private:
    // Makes the sheet of `values` and gives the document's text as the office reads it.
    QString SheetText(const QStringList& values)
    {
        ValuesHost host(values);
        SheetEngine engine;
        engine.run(host, {QStringLiteral("Form1.PushButton6_Click"), QStringLiteral("Form1.SaveDocAsJPG")});
        return QString::fromUtf8(
            ReadBytes(ConvertWithOffice(host.document, "txt:Text (encoded):UTF8", "txt", env->root() + "/txt",
                                        env->root() + "/profile")));
    }

    std::unique_ptr<WordFactoryOverride> offices;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestValuesOffice)
#include "test_values_office.moc"
