/*
 * Sets up and takes down what a generation test runs in, and builds the strings its results are
 * compared with. setUp() puts the environment, the fake dialogs and the main window in place,
 * fill() types the values, and finishFaultyRun() checks the windows after a run that went wrong.
 * Reports() turns the recorded warnings into the same form that RunReport() and SnapshotReport()
 * build, so the two can be compared directly.
 */
#include "support/GenerationFixture.h"
#include "app/TestSeams.h"
#include "support/PinnedStart.h"

#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/Config.h"
#include "preview/PreviewWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace vennamor {

PreviewWindow* ShownPreview()
{
    PreviewWindow* preview = PreviewWindowOf();
    if (preview) {
        QElapsedTimer t;
        t.start();
        // qWait keeps events running, without which the activation could not arrive. After 10 s
        // the window is returned even if it is still not set up.
        while (preview->firstActivate() && t.elapsed() < 10000)
            QTest::qWait(20);
    }
    return preview;
}

const QStringList kTypedValues = {QStringLiteral("Ada Quill"), QStringLiteral("9 Lantern Row"),
                                  QStringLiteral("Fenwick"), QStringLiteral("VT"), QStringLiteral("05401")};
// Made of the last three of kTypedValues, so the two must change together.
const QString kTypedThirdLine = QStringLiteral("Fenwick, VT 05401");

QString PlaceholderSheet()
{
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Company Name\nAddress\nCity State Zip Code\n");
    return text;
}

QString TemplateErrorText()
{
    return QStringLiteral("Error creating template. Please email screenshot of this message to ") +
           SupportEmail();
}

QStringList Reports(const FakeDialogs& dialogs)
{
    const QStringList lines = dialogs.reportedLines();
    QStringList out;
    int i = 0;
    for (const FakeDialogs::Shown& s : dialogs.shown) {
        if (s.kind != FakeDialogs::Kind::Warning)
            continue;
        // `i` moves on warnings only, in step with reportedLines(), which has one entry for each
        // of them.
        out << lines[i++] + QLatin1Char(' ') + s.text.left(s.text.indexOf(QLatin1Char('\r')));
    }
    return out;
}

QString RunReport(int line, const QString& description)
{
    return QStringLiteral("Form1.PushButton6_Click:%1 %2").arg(line).arg(description);
}

QString RunLine(int line)
{
    return QStringLiteral("Form1.PushButton6_Click:%1").arg(line);
}

QString SnapshotReport(int line, const QString& description)
{
    return QStringLiteral("Form1.SaveDocAsJPG:%1 %2").arg(line).arg(description);
}

// Works on its own copy and keeps the length, so missing or surplus reports still show in a
// comparison. Expecting "Form1.X:110 Failed" cuts "Form1.X:110 Failed at a.cpp" to the expected
// text.
QStringList CutToExpected(QStringList actual, const QStringList& expected)
{
    for (int i = 0; i < actual.size() && i < expected.size(); ++i)
        if (actual[i].startsWith(expected[i]))
            actual[i] = expected[i];
    return actual;
}

GenerationFixture::GenerationFixture() = default;
GenerationFixture::~GenerationFixture() = default;

void GenerationFixture::setUp()
{
    env = std::make_unique<TestEnvironment>();
    // In place before the window is built, so boxes from its construction are caught too;
    // tearDown() goes in the reverse order for the same reason.
    dialogs = std::make_unique<FakeDialogs>();
    form = std::make_unique<MainWindow>();
    form->show();
}

void GenerationFixture::tearDown()
{
    form.reset();
    dialogs.reset();
    env.reset();
}

void GenerationFixture::startLikeTheProgram()
{
    // The new window is built before the assignment destroys the one from setUp(), so for a moment
    // both exist.
    form = std::make_unique<MainWindow>();
    LoadPinned(*form);
    form->ShowAtStart();
}

void GenerationFixture::fill(const QStringList& values)
{
    QLineEdit* const boxes[] = {form->nameBox(), form->addressBox(), form->cityBox(), form->stateBox(),
                                form->zipBox()};
    // Needs at least five values, in the order of the boxes above.
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(values[i]);
}

// QVERIFY and QCOMPARE return only from this function when they fail, so the calling test runs on
// unless it checks for the failure itself.
void GenerationFixture::finishFaultyRun(bool handedOver)
{
    QVERIFY(!form->busy());
    QCOMPARE(form->mousePointer(), MousePointer::Default);
    PreviewWindow* preview = PreviewWindowOf();
    if (handedOver) {
        QVERIFY(preview && preview->isVisible());
        QVERIFY(!form->isVisible());
        preview->goBack();
    } else {
        QVERIFY(!preview || !preview->isVisible());
    }
    QVERIFY(form->isVisible());
}

}  // namespace vennamor
