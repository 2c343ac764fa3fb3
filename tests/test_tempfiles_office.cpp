// What runs of other processes leave in the temporary folder, with the real office
// in those processes: a copy killed in the middle of a run, and a copy that still
// shows its document. The runs of this process use the word-processor double: what
// they do with the folder is under test, not their office.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

QStringList EntriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

class TestTempFilesOffice : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        dialogs = std::make_unique<FakeDialogs>();
        word = std::make_unique<FakeWordFactory>();
        word->setup = [](FakeWordBackend::Control& c) {
            c.openText = QStringLiteral("Company Name\nAddress\nCity State Zip Code\n");
        };
        form = std::make_unique<MainWindow>();
        form->show();
    }
    void cleanup()
    {
        if (copy && copy->state() != QProcess::NotRunning) {
            copy->kill();
            copy->waitForFinished(30000);
        }
        copy.reset();
        form.reset();
        word.reset();
        dialogs.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0, 30000), "an office of the other copy is still running");
        env.reset();
    }

    void killedRun_data()
    {
        QTest::addColumn<QString>("pauseBefore");  // the office call the copy is killed in
        QTest::addColumn<QStringList>("leftByTheKill");
        QTest::newRow("the template open in the run's office")
            << "saveAs" << QStringList({"template.dot", "tavrik"});
        QTest::newRow("the page rendered in the run's office, before the save")
            << "renderFirstPage" << QStringList({"template.dot", "tavrik"});
    }

    // A copy killed with SIGKILL in the middle of a run leaves its files; the next
    // run of the user removes them all, and only its own document is there after it.
    // The copy is held up at the call it is killed in: the office does the rest of a
    // run in a few milliseconds, too fast to catch by looking at the folder.
    void killedRun()
    {
        QFETCH(QString, pauseBefore);
        QFETCH(QStringList, leftByTheKill);
        const QString temp = env->tempFolder();
        startCopy({"office", "hold", "--pause-before=" + pauseBefore});

        const QByteArray paused = "paused: " + pauseBefore.toUtf8() + "\n";
        QElapsedTimer t;
        t.start();
        QByteArray said;
        while (!said.contains(paused) && copy->state() != QProcess::NotRunning && t.elapsed() < 240000) {
            copy->waitForReadyRead(100);
            said += copy->readAllStandardOutput();
        }
        QVERIFY2(said.contains(paused), qPrintable("the run never got there: " + QString::fromUtf8(said)));
        // The office makes a lock file (.~lock.<document>#) for most documents it
        // opens for editing, though not for every one; whatever is there now stays
        // after the kill, and the next run removes it. (The removal of lock files as
        // such is tested with planted ones, without an office.)
        const QStringList atThePause = EntriesIn(temp);
        ::kill(pid_t(copy->processId()), SIGKILL);
        QVERIFY(copy->waitForFinished(30000));
        QVERIFY2(OfficeCountBecomes(env->root(), 0, 30000), "the killed copy's office is still running");

        const QStringList left = EntriesIn(temp);
        QCOMPARE(left, atThePause);
        for (const QString& start : leftByTheKill)
            QVERIFY2(!left.filter(QRegularExpression("^" + QRegularExpression::escape(start))).isEmpty(),
                     qPrintable(left.join(' ')));

        // The office keeps its own temporary files (lu*.tmp) in a folder of its own,
        // so nothing of it is here either (they are not the program's to remove: in a
        // TEMP shared with the user's own office they may be that office's).
        auto runFiles = [&] { return EntriesIn(temp).join(' '); };
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(runFiles(), QFileInfo(PreviewWindowOf()->wordFile()).fileName());
        PreviewWindowOf()->goBack();
        QCOMPARE(runFiles(), QString());
    }

    // Another copy still shows its document, made by the real office, snapshot taken
    // and saved to a file of the user's: its hold is on the file at the document's
    // name, so a run of this copy leaves it alone. Once that copy is gone, it is a
    // leftover like any other.
    void documentOfALiveCopy()
    {
        const QString temp = env->tempFolder();
        const QString saved = env->root() + "/saved.doc";
        startCopy({"office", "hold", saved});
        QElapsedTimer t;
        t.start();
        QByteArray said;
        while (!said.contains("ready\n") && copy->state() != QProcess::NotRunning && t.elapsed() < 240000) {
            copy->waitForReadyRead(100);
            said += copy->readAllStandardOutput();
        }
        QVERIFY2(said.contains("ready\n"), said.constData());
        QVERIFY2(!said.contains("box: ") || said.contains("box: Done.\n"), said.constData());
        const QRegularExpressionMatch m =
            QRegularExpression("^document: (.*)$", QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(said));
        QVERIFY(m.hasMatch());
        const QString shown = m.captured(1);
        QCOMPARE(QFileInfo(shown).path(), temp);
        const QByteArray bytes = ReadBytes(shown);
        QVERIFY(bytes.size() > 1000);
        QCOMPARE(ReadBytes(saved), bytes);
        QVERIFY(!CanLockExclusively(shown));

        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        const QString ours = QFileInfo(PreviewWindowOf()->wordFile()).fileName();
        QStringList expected = {QFileInfo(shown).fileName(), ours};
        expected.sort();
        QCOMPARE(EntriesIn(temp).join(' '), expected.join(' '));
        QCOMPARE(ReadBytes(shown), bytes);
        PreviewWindowOf()->goBack();

        copy->closeWriteChannel();  // the other copy ends at once, without a clean-up
        QVERIFY(copy->waitForFinished(30000));
        QVERIFY(QFileInfo::exists(shown));
        form->startSheet();
        QCOMPARE(EntriesIn(temp).join(' '), QFileInfo(PreviewWindowOf()->wordFile()).fileName());
    }

    void unusableTmpDir_data()
    {
        QTest::addColumn<QString>("tmpdir");  // "<root>" stands for the test's folder
        QTest::addColumn<QString>("reason");  // a pattern of what the line gives as why
        QTest::newRow("missing") << "<root>/no/such/folder"
                                 << "No such file or directory";
        QTest::newRow("a file") << "<root>/file"
                                << "it is a regular file, not a folder";
        QTest::newRow("relative") << "tmp"
                                  << "it is no absolute path";
        QTest::newRow("not writable")
            << "<root>/locked"
            << "no file can be made in it: (Read-only file system|Permission denied)";
    }

    // A TMPDIR that cannot be used gives one line on standard error with its reason,
    // and the program works in /tmp: a whole run with the real office and no box, its
    // folder under /tmp, and nothing made at the root.
    void unusableTmpDir()
    {
        QFETCH(QString, tmpdir);
        QFETCH(QString, reason);
        tmpdir.replace("<root>", env->root());
        TmpfsMount mount;
        if (QByteArray(QTest::currentDataTag()) == "a file") {
            WriteBytes(tmpdir, "not a folder");
        } else if (QByteArray(QTest::currentDataTag()) == "not writable") {
            QVERIFY(QDir().mkpath(tmpdir));
            if (::geteuid() == 0) {
                // Root may write into any folder but one on a read-only file system.
                QVERIFY2(mount.mount(tmpdir, "1m") && mount.setReadOnly(true), qPrintable(mount.error()));
            } else {
                QCOMPARE(::chmod(QFile::encodeName(tmpdir).constData(), 0500), 0);
            }
        }
        const QStringList atTheRoot = EntriesIn("/");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TEMP");
        environment.insert("TMPDIR", tmpdir);

        copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment);
        copy->start(VENNAMOR_HOLD_RUN, {"office", "close"});
        QVERIFY(copy->waitForFinished(240000));
        const QString said = QString::fromUtf8(copy->readAllStandardOutput());
        const QStringList errLines = QString::fromUtf8(copy->readAllStandardError()).split('\n');
        ::chmod(QFile::encodeName(tmpdir).constData(), 0700);
        QCOMPARE(copy->exitCode(), 0);
        const QStringList told = errLines.filter("TMPDIR");
        QCOMPARE(told.size(), 1);
        const QRegularExpression line(QRegularExpression::anchoredPattern(
            "Vennamor: TMPDIR names " + QRegularExpression::escape(tmpdir) + ", which cannot be used \\(" +
            reason + "\\): the temporary files go to /tmp\\."));
        QVERIFY2(line.match(told[0]).hasMatch(), qPrintable(told[0]));
        QVERIFY2(!said.contains("box: "), qPrintable(said));
        const QRegularExpressionMatch folder =
            QRegularExpression("^folder: (.*)$", QRegularExpression::MultilineOption).match(said);
        QVERIFY2(folder.hasMatch(), qPrintable(said));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY2(folder.captured(1).startsWith("/tmp/vennamor-") ||
                     (!runtime.isEmpty() && folder.captured(1) == runtime + "/vennamor"),
                 qPrintable(said));
        QVERIFY2(said.contains("document: " + folder.captured(1) + "/tavrik"), qPrintable(said));
        QCOMPARE(EntriesIn("/"), atTheRoot);
    }

private:
    // The other copy, with the environment of this test.
    void startCopy(const QStringList& args)
    {
        copy = std::make_unique<QProcess>();
        copy->start(VENNAMOR_HOLD_RUN, args);
        QVERIFY(copy->waitForStarted(30000));
    }

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<FakeWordFactory> word;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<QProcess> copy;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestTempFilesOffice)
#include "test_tempfiles_office.moc"
