// Saving the label document from the preview: the save dialog, the overwrite
// question, the whole-file copy that replaces a file only when complete, and "Done."
// only after a copy that succeeded.

#include "common/AppTitle.h"
#include "preview_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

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

// The boxes after the save dialog: "ask: text", "info: text", "error: path:line".
QStringList BoxesAfterDialog(const FakeDialogs& dialogs)
{
    QStringList boxes;
    const QStringList reports = dialogs.reportedLines();
    int report = 0;
    for (int i = 1; i < dialogs.shown.size(); ++i) {
        const FakeDialogs::Shown& s = dialogs.shown[i];
        switch (s.kind) {
        case FakeDialogs::Kind::Question:
            boxes << QStringLiteral("ask: ") + s.text;
            break;
        case FakeDialogs::Kind::Information:
            boxes << QStringLiteral("info: ") + s.text;
            break;
        case FakeDialogs::Kind::Warning:
            boxes << QStringLiteral("error: ") + reports.value(report++);
            break;
        case FakeDialogs::Kind::SaveFile:
            boxes << QStringLiteral("dialog");
            break;
        }
        if (s.kind == FakeDialogs::Kind::Question || s.kind == FakeDialogs::Kind::Information) {
            if (s.caption != ApplicationTitle())
                boxes << QStringLiteral("caption: ") + s.caption;
        }
    }
    return boxes;
}

} // namespace

class TestSaving : public QObject {
    Q_OBJECT

private slots:
    void save_data();
    void save();
    void twoNamesGiveTwoCopies();
};

void TestSaving::save_data()
{
    QTest::addColumn<QString>("name");           // in the save folder; empty: Cancel
    QTest::addColumn<QByteArray>("existing");    // what is at the name before; null: nothing
    QTest::addColumn<bool>("answer");            // to the overwrite question
    QTest::addColumn<bool>("documentGone");      // the temporary document vanished
    QTest::addColumn<QString>("expected");       // "document", "old" or "none"
    QTest::addColumn<QStringList>("boxes");      // %1 stands for the full path
    QTest::addColumn<QStringList>("entries");    // the save folder afterwards

    const QByteArray old("the old file, kept unless replaced");
    const QString ask = QStringLiteral("ask: Are you sure you wish to overwrite %1 ?");
    const QString done = QStringLiteral("info: Done.");
    const QString failed = QStringLiteral("error: Form2.PushButton6_Click:130");

    QTest::newRow("cancel") << "" << QByteArray() << false << false << "none" << QStringList()
                            << QStringList{};
    QTest::newRow("new name") << "labels.doc" << QByteArray() << false << false << "document"
                              << QStringList{done} << QStringList{"labels.doc"};
    QTest::newRow("existing, No") << "labels.doc" << old << false << false << "old"
                                  << QStringList{ask} << QStringList{"labels.doc"};
    QTest::newRow("existing, Yes") << "labels.doc" << old << true << false << "document"
                                   << QStringList{ask, done} << QStringList{"labels.doc"};
    QTest::newRow("name without extension kept") << "labels" << QByteArray() << false << false
                                                 << "document" << QStringList{done}
                                                 << QStringList{"labels"};
    QTest::newRow("folder missing") << "missing/labels.doc" << QByteArray() << false << false
                                    << "none" << QStringList{failed} << QStringList{};
    QTest::newRow("inside a file, not a folder")
        << "notes.txt/labels.doc" << QByteArray() << false << false << "none"
        << QStringList{failed} << QStringList{"notes.txt"};
    QTest::newRow("a folder in the way, Yes")
        << "labels.doc" << QByteArray("<folder>") << true << false << "none"
        << QStringList{ask, failed} << QStringList{"labels.doc"};
    QTest::newRow("document vanished, new name") << "labels.doc" << QByteArray() << false << true
                                                 << "none" << QStringList{failed} << QStringList{};
    QTest::newRow("document vanished, Yes keeps the old file")
        << "labels.doc" << old << true << true << "old" << QStringList{ask, failed}
        << QStringList{"labels.doc"};
}

void TestSaving::save()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, existing);
    QFETCH(bool, answer);
    QFETCH(bool, documentGone);
    QFETCH(QString, expected);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, entries);

    PreviewFixture fx;
    Form2& form = *fx.form;
    const QByteArray document = DocumentBytes();
    form.mWordFile = fx.env.tempFolder() + QStringLiteral("/tavrik13572468.doc");
    QVERIFY(WriteFile(form.mWordFile, document));
    if (documentGone)
        QVERIFY(QFile::remove(form.mWordFile));

    const QString folder = fx.env.root() + QStringLiteral("/saved");
    QVERIFY(QDir().mkpath(folder));
    const QString path = name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
    if (name.startsWith(QLatin1String("notes.txt/")))
        QVERIFY(WriteFile(folder + QStringLiteral("/notes.txt"), "a file"));
    if (existing == "<folder>")
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    else if (!existing.isNull())
        QVERIFY(WriteFile(path, existing));
    fx.dialogs.saveAnswers = QStringList{path};
    fx.dialogs.questionAnswers = {answer};

    QTest::mouseClick(form.PushButton6, Qt::LeftButton);

    QVERIFY(!fx.dialogs.shown.isEmpty());
    QCOMPARE(int(fx.dialogs.shown[0].kind), int(FakeDialogs::Kind::SaveFile));
    QCOMPARE(fx.dialogs.shown[0].caption, QStringLiteral("Save File"));
    QCOMPARE(fx.dialogs.shown[0].text, QStringLiteral("Word Files (*.doc)"));
    QStringList expectedBoxes;
    for (const QString& box : boxes)
        expectedBoxes << (box.contains(QLatin1String("%1")) ? box.arg(path) : box);
    QCOMPARE(BoxesAfterDialog(fx.dialogs), expectedBoxes);

    if (expected == QLatin1String("document"))
        QVERIFY(ReadFile(path) == document);
    else if (expected == QLatin1String("old"))
        QCOMPARE(ReadFile(path), existing);
    else if (existing == "<folder>")
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
    else if (!path.isEmpty())
        QVERIFY(!QFile::exists(path));
    // Nothing half-written or temporary is left beside the target.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             entries);
    // Saving keeps the temporary document.
    QCOMPARE(QFile::exists(form.mWordFile), !documentGone);
}

void TestSaving::twoNamesGiveTwoCopies()
{
    PreviewFixture fx;
    Form2& form = *fx.form;
    const QByteArray document = DocumentBytes();
    form.mWordFile = fx.env.tempFolder() + QStringLiteral("/tavrik97531864.doc");
    QVERIFY(WriteFile(form.mWordFile, document));
    const QString first = fx.env.root() + QStringLiteral("/first.doc");
    const QString second = fx.env.root() + QStringLiteral("/second.doc");
    fx.dialogs.saveAnswers = QStringList{first, second};

    QTest::mouseClick(form.PushButton6, Qt::LeftButton);
    QTest::mouseClick(form.PushButton6, Qt::LeftButton);

    QVERIFY(ReadFile(first) == document);
    QVERIFY(ReadFile(second) == document);
    QVERIFY(ReadFile(form.mWordFile) == document);
    QCOMPARE(fx.dialogs.texts(), (QStringList{"Word Files (*.doc)", "Done.",
                                              "Word Files (*.doc)", "Done."}));
}

QTEST_MAIN(TestSaving)
#include "test_saving.moc"
