// Faults with the real office: the office killed at a step of a run, a temporary
// folder that fills up, turns read-only or goes away during a run, and two copies
// of the program generating at the same time.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/AppError.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/HookedBackend.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"
#include "support/Tools.h"
#include "widgets/PictureBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace vennamor {

namespace {

constexpr qint64 kRunLimitMs = 60000;  // a run that takes longer than this hangs

// The office killed between two calls: KillNewOffice waits until the program can
// see it ended, so every later call says so.
const QString kKilled = QStringLiteral("The office is no longer running (killed by signal 9)");
// What the office says of a file it cannot open (the rest is its source location).
QString NotOpened(const QString& name)
{
    return QStringLiteral("The office failed in open: Unsupported URL <file://<folder>/%1").arg(name);
}
// The rows name the folder of the run's files "<folder>"; the test puts in the real one.
const QString kFolder = QStringLiteral("<folder>");
QStringList InFolder(QStringList reports, const QString& folder)
{
    return reports.replaceInStrings(kFolder, folder);
}

// Arms `word` to SIGKILL the office of its creation `office` (from 0) right before
// that office's call `call`, with one of the support's kills; `killed` is the pid
// killed, 0 until then.
struct OfficeKill {
    QList<OfficeProcessInfo> before;
    pid_t killed = 0;
};
using KillOf = pid_t (*)(const QString& root, const QList<OfficeProcessInfo>& before);
void ArmKill(HookedFactory& word, OfficeKill& kill, const QString& root, int office, int call, KillOf how)
{
    word.atCreation = [&kill, root](int) { kill.before = OfficesUnder(root); };
    word.before = [&kill, root, office, call, how](int n, int c) {
        if (n == office && c == call)
            kill.killed = how(root, kill.before);
    };
}

}  // namespace

class TestFaultsOffice : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        form.reset();
        mount.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void officeKilledDuringARun_data()
    {
        QTest::addColumn<int>("office");
        QTest::addColumn<int>("killBefore");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("handedOver");
        // The run's office: open, three replace-alls, the fitting, saveAs, close, quit. A quit
        // finds the office gone and has nothing left to do; a run whose document was
        // not saved ends there, with nothing to show.
        QTest::newRow("run: right after its start")
            << 0 << 0 << QStringList{RunReport(Run::kOpenTemplate, kKilled)} << false;
        QTest::newRow("run: before the 2nd replace-all")
            << 0 << 2 << QStringList{RunReport(Run::kAddressPass + Run::kExecute, kKilled)} << false;
        QTest::newRow("run: before the fitting")
            << 0 << 4 << QStringList{RunReport(Run::kFitLines, kKilled)} << false;
        // Gone before the page's render, the office cannot save the sheet either: the
        // save says why.
        QTest::newRow("run: before the render")
            << 0 << 5 << QStringList{RunReport(Run::kSaveAs, kKilled)} << false;
        QTest::newRow("run: before saveAs")
            << 0 << 6 << QStringList{RunReport(Run::kSaveAs, kKilled)} << false;
        QTest::newRow("run: before quit") << 0 << 8 << QStringList() << true;
    }

    // SIGKILL to our office between two calls: the failing steps are reported, no run
    // hangs, no office is left, and the next press makes a correct sheet.
    void officeKilledDuringARun()
    {
        QFETCH(int, office);
        QFETCH(int, killBefore);
        QFETCH(QStringList, reports);
        QFETCH(bool, handedOver);

        HookedFactory word;
        OfficeKill kill;
        ArmKill(word, kill, env->root(), office, killBefore, KillNewOffice);
        fill();
        QElapsedTimer t;
        t.start();
        form->startSheet();
        QVERIFY2(t.elapsed() < kRunLimitMs,
                 qPrintable(QStringLiteral("the run took %1 ms").arg(t.elapsed())));
        QVERIFY(kill.killed > 0);
        if (handedOver)
            QTRY_VERIFY(PreviewWindowOf() && !PreviewWindowOf()->firstActivate());

        reports = InFolder(reports, env->tempFolder());
        QCOMPARE(CutToExpected(Reports(*dialogs), reports), reports);
        // No other box, but the fixed message that follows every open that failed.
        const bool notOpened = dialogs->reportedLines().contains(RunLine(Run::kOpenTemplate));
        QCOMPARE(dialogs->texts().size(), reports.size() + notOpened);
        if (notOpened)
            QCOMPARE(dialogs->texts().last(), TemplateErrorText());
        QVERIFY(OfficeCountBecomes(env->root(), 0));
        // One office a press: the page is the run's office's too.
        QCOMPARE(word.created, 1);
        // Nothing is left, not even the lock file the killed office had beside the
        // document: the module removes it once its office is gone.
        killedRunEndsClean(word, handedOver);
    }

    void officeKilledWithoutWaiting_data()
    {
        QTest::addColumn<int>("office");
        QTest::addColumn<int>("killBefore");
        QTest::addColumn<QString>("reported");  // the one box's "<path>:<line>"; empty: no box
        QTest::addColumn<bool>("handedOver");
        // The run's office: open, three replace-alls, the fitting, saveAs, close, quit.
        QTest::newRow("run: open") << 0 << 0 << RunLine(Run::kOpenTemplate) << false;
        QTest::newRow("run: 1st replace-all")
            << 0 << 1 << RunLine(Run::kCompanyPass + Run::kExecute) << false;
        QTest::newRow("run: 2nd replace-all")
            << 0 << 2 << RunLine(Run::kAddressPass + Run::kExecute) << false;
        QTest::newRow("run: 3rd replace-all") << 0 << 3 << RunLine(Run::kCityPass + Run::kExecute) << false;
        QTest::newRow("run: fitting") << 0 << 4 << RunLine(Run::kFitLines) << false;
        QTest::newRow("run: render") << 0 << 5 << RunLine(Run::kSaveAs) << false;
        QTest::newRow("run: saveAs") << 0 << 6 << RunLine(Run::kSaveAs) << false;
        QTest::newRow("run: close") << 0 << 7 << RunLine(Run::kCloseDocument) << true;
        // Nothing is left to fail: the quit finds the office going.
        QTest::newRow("run: quit") << 0 << 8 << QString() << true;
    }

    // SIGKILL right before a call, and the call made at once, before the office's
    // end can be seen: the connection may fail first. One death is one box, the
    // failing step's; every later step of the run only follows from it.
    void officeKilledWithoutWaiting()
    {
        QFETCH(int, office);
        QFETCH(int, killBefore);
        QFETCH(QString, reported);
        QFETCH(bool, handedOver);

        HookedFactory word;
        OfficeKill kill;
        ArmKill(word, kill, env->root(), office, killBefore, KillNewOfficeAtOnce);
        fill();
        form->startSheet();
        QVERIFY(kill.killed > 0);
        if (handedOver)
            QTRY_VERIFY(PreviewWindowOf() && !PreviewWindowOf()->firstActivate());

        const QStringList expected = reported.isEmpty() ? QStringList() : QStringList{reported};
        // An open that failed is followed by its fixed message, which is no report.
        QStringList texts = dialogs->texts();
        if (reported == RunLine(Run::kOpenTemplate) && !texts.isEmpty() &&
            texts.last() == TemplateErrorText())
            texts.removeLast();
        const QString boxes = dialogs->texts().join(QStringLiteral("\n---\n"));
        QVERIFY2(dialogs->reportedLines() == expected && texts.size() == expected.size(), qPrintable(boxes));
        for (const QString& box : texts)
            QVERIFY2(box.contains(QStringLiteral("no longer running")) ||
                         box.contains(QStringLiteral("gone away")),
                     qPrintable(box));
        QVERIFY(OfficeCountBecomes(env->root(), 0));
        killedRunEndsClean(word, handedOver);
    }

    void temporaryFolderFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QStringList>("leftBehind");
        const QString noRoom = QStringLiteral("No space left on device");
        const QString noPicture = QStringLiteral("Cannot save <folder>/temp.bmp: ") + noRoom;
        // tmpfs sizes: too small for the template copy; room for the copy but not the
        // document; room for both but not the page picture.
        QTest::newRow("full: no room for the template copy")
            << "tmpfs 16k"
            << QStringList{RunReport(Run::kCopyTemplate, "Cannot write <folder>/template.dot: " + noRoom)}
            << false << QStringList();
        // The document that did not fit is not left cut off, and the run that has none
        // ends after its office.
        QTest::newRow("full: no room for the document")
            << "tmpfs 48k" << QStringList{RunReport(Run::kSaveAs, "Cannot write <folder>/tavrik")} << false
            << QStringList();
        QTest::newRow("full: no room for the page picture")
            << "tmpfs 200k" << QStringList{SnapshotReport(Snap::kSavePicture, noPicture)} << true
            << QStringList();
        QTest::newRow("a file in place of the folder")
            << "file"
            << QStringList{RunReport(Run::kCopyTemplate,
                                     "TEMP names <folder>, which is a regular file, not a folder")}
            << false << QStringList();
        // Read-only from the office's start on: the copy opens and is filled, but no
        // document can be made of it, and the copy cannot be deleted until the folder
        // can be written again.
        QTest::newRow("read-only during the run")
            << "read-only"
            << QStringList{RunReport(Run::kNameTaken, "Cannot create <folder>/tavrik"),
                           RunReport(Run::kSaveAs, "Cannot write <folder>/tavrik")}
            << false << QStringList({"template.dot"});
        QTest::newRow("removed before the copy is opened")
            << "removed at open" << QStringList{RunReport(Run::kOpenTemplate, NotOpened("template.dot>"))}
            << false << QStringList();
        // Removed once the sheet is saved: the page picture has no folder to go to.
        QTest::newRow("removed before the snapshot")
            << "removed at snapshot"
            << QStringList{SnapshotReport(Snap::kSavePicture, "Cannot save <folder>/temp.bmp")} << true
            << QStringList();
    }

    // Each fault is reported, nothing crashes or hangs, nothing is left but what a
    // read-only folder keeps, and the next run with a sound folder works.
    void temporaryFolderFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, reports);
        QFETCH(bool, handedOver);
        QFETCH(QStringList, leftBehind);

        const QString folder = env->root() + QStringLiteral("/faulty");
        QVERIFY(QDir().mkpath(folder));
        HookedFactory word;
        if (fault.startsWith("tmpfs") || fault == "read-only") {
            // Root alone can mount; as root (as CI runs it) a failing mount is a failure.
            if (::geteuid() != 0)
                QSKIP("a full or read-only folder needs a tmpfs of its own, which only root can mount");
            mount = std::make_unique<TmpfsMount>();
            QVERIFY2(mount->mount(folder, fault == "read-only" ? QStringLiteral("8m") : fault.mid(6)),
                     qPrintable(mount->error()));
        }
        if (fault == "file") {
            QVERIFY(QDir().rmdir(folder));
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (fault == "read-only")
            word.atCreation = [&](int n) {
                if (n == 0)
                    QVERIFY2(mount->setReadOnly(true), qPrintable(mount->error()));
            };
        if (fault == "removed at open")
            word.atCreation = [&](int n) {
                if (n == 0)
                    QVERIFY(QDir(folder).removeRecursively());
            };
        // The run's office's calls: open, three replace-alls, the fitting, the render,
        // the save, then the close.
        if (fault == "removed at snapshot")
            word.before = [&](int office, int call) {
                if (office == 0 && call == 7)
                    QVERIFY(QDir(folder).removeRecursively());
            };
        env->setEnv("TEMP", QFile::encodeName(folder));

        fill();
        QElapsedTimer t;
        t.start();
        form->startSheet();
        QVERIFY2(t.elapsed() < kRunLimitMs,
                 qPrintable(QStringLiteral("the run took %1 ms").arg(t.elapsed())));
        if (handedOver)
            QTRY_VERIFY(PreviewWindowOf() && !PreviewWindowOf()->firstActivate());
        reports = InFolder(reports, folder);
        QCOMPARE(CutToExpected(Reports(*dialogs), reports), reports);
        if (dialogs->reportedLines().contains(RunLine(Run::kOpenTemplate)))  // no document to fill
            QCOMPARE(dialogs->texts().last(), TemplateErrorText());
        QVERIFY(OfficeCountBecomes(env->root(), 0));
        finishFaultyRun(handedOver);
        if (fault == "read-only")
            QVERIFY2(mount->setReadOnly(false), qPrintable(mount->error()));
        if (!fault.startsWith("removed") && fault != "file") {
            QCOMPARE(FilesIn(folder).join(" "), leftBehind.join(" "));
        }

        // A sound folder again: for a read-only one the same folder, whose leftover
        // copy the next run uses and removes; otherwise the usual one.
        if (fault != "read-only") {
            if (mount)
                QVERIFY2(mount->unmount(), qPrintable(mount->error()));
            env->setEnv("TEMP", QFile::encodeName(env->tempFolder()));
        }
        nextRunWorks();
        QCOMPARE(FilesIn(QFile::decodeName(qgetenv("TEMP"))), QStringList());
    }

    void twoCopiesAtOnce_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("started together") << 0;
        // The second one starts while the first one's office is starting.
        QTest::newRow("second a little later") << 700;
    }

    // Two copies of the program of one user (the same cache, settings and temporary
    // folder) at the same time: each saves a sheet of its own values, their offices
    // never share a profile, and nothing is left running or lying about. Each copy
    // holds its first office (the start-up check's) until both are up, so that they
    // surely overlap however slow the machine; then the first copy generates while
    // the second one's office waits, and the second generates once the first has
    // ended: the template copy and the page picture have one fixed name each in the
    // shared folder, so two runs at the very same moment would take each other's.
    void twoCopiesAtOnce()
    {
        QFETCH(int, delayMs);
        const QStringList values[2] = {kTypedValues,
                                       {"Bram Stoke", "14 Cinder Lane", "Oxbury", "ME", "04011"}};
        const QString thirdLine[2] = {kTypedThirdLine, "Oxbury, ME 04011"};
        // No TEMP: both use the user's own folder under the system's temporary one.
        const QString systemTemp = env->root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(systemTemp));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TEMP"));
        environment.insert(QStringLiteral("TMPDIR"), systemTemp);

        const QString hold = env->root() + QStringLiteral("/hold");
        QVERIFY(QDir().mkpath(hold));
        QProcess copies[2];
        QString out[2];
        for (int i = 0; i < 2; ++i) {
            out[i] = env->root() + QStringLiteral("/copy%1.doc").arg(i + 1);
            copies[i].setProcessEnvironment(environment);
            copies[i].setProcessChannelMode(QProcess::MergedChannels);
        }
        const auto start = [&](int i) {
            copies[i].start(QStringLiteral(VENNAMOR_GENERATE_ONCE),
                            QStringList{QStringLiteral("--hold-office"), hold, out[i]} + values[i]);
        };
        start(0);
        QElapsedTimer t;
        t.start();
        bool secondStarted = false;
        bool released = false;
        bool secondReleased = false;
        const auto release = [&](int i) {
            QFile go(hold + QStringLiteral("/go-%1").arg(copies[i].processId()));
            return go.open(QIODevice::WriteOnly);
        };
        int mostAtOnce = 0;
        QString shared;
        while (t.elapsed() < 180000) {
            if (!secondStarted && t.elapsed() >= delayMs) {
                start(1);
                secondStarted = true;
            }
            const QList<OfficeProcessInfo> offices = OfficesUnder(env->root());
            mostAtOnce = qMax(mostAtOnce, int(offices.size()));
            // Both first offices up: the first copy goes on, the second once it has ended.
            if (!released && QDir(hold).entryList({QStringLiteral("ready-*")}, QDir::Files).size() == 2) {
                mostAtOnce = qMax(mostAtOnce, int(OfficesUnder(env->root()).size()));
                QVERIFY(release(0));
                released = true;
            }
            if (released && !secondReleased && copies[0].state() == QProcess::NotRunning) {
                QVERIFY(release(1));
                secondReleased = true;
            }
            for (int a = 0; a < offices.size(); ++a)
                for (int b = a + 1; b < offices.size(); ++b)
                    if (offices[a].profile == offices[b].profile)
                        shared = QStringLiteral("%1 (pids %2 and %3, their parents %4 and %5)")
                                     .arg(offices[a].profile)
                                     .arg(offices[a].pid)
                                     .arg(offices[b].pid)
                                     .arg(ParentOf(offices[a].pid))
                                     .arg(ParentOf(offices[b].pid));
            if (secondStarted && copies[0].state() == QProcess::NotRunning &&
                copies[1].state() == QProcess::NotRunning)
                break;
            copies[0].waitForFinished(20);
            copies[1].waitForFinished(20);
        }
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(copies[i].state() == QProcess::NotRunning, "a copy hangs");
            const QByteArray said = copies[i].readAll();
            QVERIFY2(copies[i].exitStatus() == QProcess::NormalExit && copies[i].exitCode() == 0,
                     qPrintable(QStringLiteral("copy %1: %2").arg(i + 1).arg(QString::fromUtf8(said))));
        }
        QVERIFY2(shared.isEmpty(), qPrintable("two offices ran with one profile: " + shared));
        QVERIFY2(released, "the copies' first offices never were up at the same time");
        QVERIFY2(mostAtOnce >= 2, "the copies' offices never ran at the same time");

        for (int i = 0; i < 2; ++i) {
            const QString text = AntiwordText(out[i]);
            QCOMPARE(text.count(values[i][0]), 30);
            QCOMPARE(text.count(values[i][1]), 30);
            QCOMPARE(text.count(thirdLine[i]), 30);
            QCOMPARE(text.count(values[1 - i][0]), 0);
        }
        QVERIFY(OfficeCountBecomes(env->root(), 0));
        const QString userTemp = systemTemp + QStringLiteral("/vennamor-%1").arg(::getuid());
        QVERIFY(QFileInfo(userTemp).isDir());
        QCOMPARE(FilesIn(userTemp), QStringList());
    }

private:
    // After a run whose office was killed: the run is finished, no file of it is left,
    // and with the kill taken away the next press makes a whole sheet.
    void killedRunEndsClean(HookedFactory& word, bool handedOver)
    {
        finishFaultyRun(handedOver);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
        word.before = nullptr;
        nextRunWorks();
    }

    // A press with every office left alone gives a whole sheet, read by antiword.
    void nextRunWorks()
    {
        dialogs->clear();
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        PreviewWindow* preview = PreviewWindowOf();
        QVERIFY(preview && preview->isVisible());
        QTRY_COMPARE(preview->fullSizePage()->picture().size(), QSize(680, 880));
        const QString text = AntiwordText(preview->wordFile());
        QCOMPARE(text.count(kTypedValues[0]), 30);
        QCOMPARE(text.count(kTypedValues[1]), 30);
        QCOMPARE(text.count(kTypedThirdLine), 30);
        preview->goBack();
        QVERIFY(OfficeCountBecomes(env->root(), 0));
    }

    std::unique_ptr<TmpfsMount> mount;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestFaultsOffice)
#include "test_faults_office.moc"
