// Input that reaches the program through a real X server while a label sheet is made,
// with the real office: a second click or a key on Start does not start a second
// run once the first is done, and a close request is acted on when the run is over.
// Runs on a virtual display of its own (see runinput.cmake).
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/ProgramEnd.h"
#include "common/TestSeams.h"
#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"
#include "preview/PreviewWindow.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace vennamor {

namespace {

// A real click (or more) through the X server at the middle of `widget`.
void XClick(QWidget* widget, int clicks = 1)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    QStringList args = {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click")};
    if (clicks > 1)
        args << QStringLiteral("--repeat") << QString::number(clicks) << QStringLiteral("--delay")
             << QStringLiteral("150");
    args << QStringLiteral("1");
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

QStringList RunDocuments(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("tavrik*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class TestRunInput : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display; ctest runs this test on a virtual one of its own");
    }
    void init()
    {
        setUp();
        offices = std::make_unique<WordFactoryOverride>(
            [] { return std::make_unique<WordApplication>(CreateWordBackend()); });
        fill();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        connect(form->startButton(), &QPushButton::clicked, this, [this] { ++starts; });
        // Ticks during the run too: the office calls leave timers running.
        connect(&ticker, &QTimer::timeout, this, [this] {
            if (form && form->busy() && duringRun) {
                const auto act = std::move(duringRun);
                duringRun = nullptr;
                act();
            }
        });
        ticker.start(50);
    }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        ticker.stop();
        duringRun = nullptr;
        starts = 0;
        form.reset();
        offices.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void inputDuringARun_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("a double click on Start") << "double click";
        // The click gave Start the focus: the key presses it again.
        QTest::newRow("Space on Start during the run") << "space";
    }

    // What arrives during the run is dropped: one sheet, and "< Back" (a fresh click,
    // which the X server delivers after everything before it) leaves no run's
    // document behind.
    void inputDuringARun()
    {
        QFETCH(QString, input);
        bool sent = false;
        if (input == "space") {
            duringRun = [&] { sent = QProcess::execute("xdotool", {"key", "space"}) == 0; };
        }
        XClick(form->startButton(), input == "double click" ? 2 : 1);
        QTRY_VERIFY_WITH_TIMEOUT(ShownPreview() && PreviewWindowOf()->isVisible() && !form->busy(), 120000);
        if (input != "double click")
            QVERIFY(sent);
        QCOMPARE(dialogs->texts(), QStringList());
        const QString document = PreviewWindowOf()->wordFile();
        QCOMPARE(RunDocuments(env->tempFolder()), QStringList({QFileInfo(document).fileName()}));

        XClick(PreviewWindowOf()->backButton());
        QTRY_VERIFY_WITH_TIMEOUT(form->isVisible() && !PreviewWindowOf()->isVisible() && !form->busy(),
                                 120000);
        QCOMPARE(starts, 1);
        QCOMPARE(RunDocuments(env->tempFolder()), QStringList());
        QCOMPARE(form->nameBox()->text(), kTypedValues[0]);
    }

    // A click into a box and keys after an error box of the run was closed are the
    // user's answer to it: once the run is over, the click has given that box the
    // focus and the keys have reached it.
    void inputAfterAnErrorBox()
    {
        const QString notAFolder = env->root() + QStringLiteral("/not-a-folder");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        env->setEnv("TEMP", QFile::encodeName(notAFolder));
        bool sent = false;
        dialogs->onShow = [&](const FakeDialogs::Shown& shown) {
            if (shown.kind != FakeDialogs::Kind::Warning || sent)
                return;
            XClick(form->addressBox());
            sent = QProcess::execute("xdotool", {"key", "ctrl+a", "type", "Z"}) == 0;
        };
        XClick(form->startButton());
        QTRY_VERIFY_WITH_TIMEOUT(sent && !form->busy(), 60000);
        QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.PushButton6_Click:108"}));
        QTRY_COMPARE(form->addressBox()->text(), QStringLiteral("Z"));
        QVERIFY(form->addressBox()->hasFocus());
        QCOMPARE(form->nameBox()->text(), kTypedValues[0]);
        QCOMPARE(starts, 1);
    }

    // The window manager's close during a run: the run ends, its preview closes as
    // a close ends it (its document goes), and the program ends then, not before.
    void closeDuringARun()
    {
        int ends = 0;
        bool endedInTheRun = false;
        const ProgramEndOverride end([&] {
            ++ends;
            endedInTheRun = form->busy();
        });
        bool sent = false;
        const QString window = QString::number(form->winId());
        duringRun = [&] { sent = QProcess::execute(VENNAMOR_DISPLAY_SHOT, {"close", window}) == 0; };
        XClick(form->startButton());
        QTRY_VERIFY_WITH_TIMEOUT(ends > 0, 120000);
        QVERIFY(sent);
        QVERIFY(!endedInTheRun);
        QCOMPARE(ends, 1);
        QCOMPARE(dialogs->texts(), QStringList());
        QVERIFY(PreviewWindowOf());
        QVERIFY(!PreviewWindowOf()->isVisible());
        QCOMPARE(RunDocuments(env->tempFolder()), QStringList());
        QCOMPARE(starts, 1);
    }

private:
    std::unique_ptr<WordFactoryOverride> offices;
    QTimer ticker;
    std::function<void()> duringRun;
    int starts = 0;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestRunInput)
#include "test_run_input.moc"
