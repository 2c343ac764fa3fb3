// One cause, one box, with the real office: a temporary folder the run cannot use
// ends it with one box that names the folder and why, before any office starts;
// a value the office is still busy with at the call's deadline gives one box that
// says the office did not finish, and nothing that only follows from it.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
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

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace vennamor {

namespace {

// Short, so that the busy call costs the test little; long enough for an office to
// open the template on a small, busy machine.
constexpr int kDeadlineSeconds = 8;

}  // namespace

class TestOneReportOffice : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init()
    {
        setUp();
        env->setEnv("VENNAMOR_OFFICE_TIMEOUT", QByteArray::number(kDeadlineSeconds));
        started = 0;
        typing = false;
        offices = std::make_unique<WordFactoryOverride>([this] {
            ++started;
            return std::make_unique<WordApplication>(CreateWordBackend());
        });
    }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        form.reset();
        mount.reset();
        offices.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void oneBoxPerCause_data()
    {
        QTest::addColumn<QString>("fault");
        // What the one box says, "<folder>" standing for the folder TEMP names.
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<bool>("officeStarts");
        QTest::newRow("TEMP names a file")
            << "file" << QStringList{"TEMP names <folder>, which is a regular file, not a folder"} << false;
        QTest::newRow("TEMP missing")
            << "missing" << QStringList{"<folder>/template.dot", "No such file or directory"} << false;
        QTest::newRow("TEMP not writable")
            << "not writable" << QStringList{"<folder>/template.dot", "Permission denied"} << false;
        QTest::newRow("TEMP is the root folder")
            << "root folder" << QStringList{"Cannot create /template.dot: Permission denied"} << false;
        QTest::newRow("TEMP full") << "full"
                                   << QStringList{"<folder>/template.dot", "No space left on device"}
                                   << false;
        // A name of a million characters keeps the office replacing far past the
        // deadline: the office was busy, not stuck, and what the run asks of it
        // afterwards (the other passes, the save, the close) only follows from that.
        QTest::newRow("busy past the deadline")
            << "busy" << QStringList{QStringLiteral("did not finish within %1 seconds").arg(kDeadlineSeconds)}
            << true;
    }

    void oneBoxPerCause()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, says);
        QFETCH(bool, officeStarts);

        QString folder = env->root() + QStringLiteral("/faulty");
        if (fault == "file") {
            WriteBytes(folder, "the user's own notes");
        } else if (fault == "not writable") {
            if (::geteuid() == 0)
                QSKIP("root writes any folder");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else if (fault == "root folder") {
            if (::geteuid() == 0)
                QSKIP("root may write at /, where the test must leave nothing");
            folder = QStringLiteral("/");
        } else if (fault == "full") {
            if (::geteuid() != 0)
                QSKIP("a full folder needs a tmpfs of its own, which only root can mount");
            QVERIFY(QDir().mkpath(folder));
            mount = std::make_unique<TmpfsMount>();
            QVERIFY2(mount->mount(folder, QStringLiteral("16k")), qPrintable(mount->error()));
        } else if (fault == "busy") {
            folder = env->tempFolder();
        }
        if (fault != "busy")
            env->setEnv("TEMP", QFile::encodeName(folder));

        QStringList values = kTypedValues;
        if (fault == "busy")
            values[0] = QString(1 << 20, QLatin1Char('W'));
        fill(values);
        TypeAfterTheBox();
        form->startSheet();

        QCOMPARE(dialogs->shown.size(), 1);
        const QString box = dialogs->shown[0].text;
        for (QString part : says) {
            part.replace(QStringLiteral("<folder>"), folder);
            QVERIFY2(box.contains(part), qPrintable(box));
        }
        QVERIFY2(!box.contains(QStringLiteral("//")), qPrintable(box));
        QCOMPARE(started > 0, officeStarts);
        QVERIFY(!form->busy());
        QVERIFY(form->isVisible());
        QVERIFY(!PreviewWindowOf() || !PreviewWindowOf()->isVisible());
        if (fault == "file")
            QCOMPARE(ReadBytes(folder), QByteArray("the user's own notes"));
        if (fault == "not writable")
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (fault == "busy")
            QCOMPARE(FilesIn(folder), QStringList());
        QTRY_COMPARE(form->addressBox()->text(), values[1] + kTyped);
    }

    void oneDeadlineForThePress_data()
    {
        QTest::addColumn<int>("slowCall");  // of the run's office; -1: every call of it
        QTest::addColumn<int>("slowMs");    // before the call reaches the office
        // No call is anywhere near the deadline on its own; the press as a whole is
        // past it.
        QTest::newRow("every call of the run's office slow") << -1 << 3000;
        // The office's start and this wait together: the render (after the open,
        // three replace-alls and the fitting) begins once the deadline has passed.
        QTest::newRow("the page's render late") << 5 << (kDeadlineSeconds * 1000 - 500);
    }

    // The press has one deadline, however its time is spent: one box says the word
    // processor did not finish within it, nothing that only follows from it is
    // reported, no office is started for the press after it, and none is left.
    void oneDeadlineForThePress()
    {
        QFETCH(int, slowCall);
        QFETCH(int, slowMs);

        HookedFactory word;
        word.before = [&](int n, int call) {
            if (n == 0 && (slowCall < 0 || call == slowCall))
                QThread::msleep(slowMs);
        };
        fill();
        TypeAfterTheBox();
        form->startSheet();

        const QString boxes = dialogs->texts().join(QStringLiteral("\n---\n"));
        QVERIFY2(dialogs->shown.size() == 1, qPrintable(boxes));
        QVERIFY2(boxes.startsWith(QStringLiteral("The word processor did not finish within %1 seconds\r")
                                      .arg(kDeadlineSeconds)),
                 qPrintable(boxes));
        // No office is started for the press once its deadline has passed.
        const bool inRun = dialogs->reportedLines()[0].startsWith(QStringLiteral("Form1.PushButton6_Click:"));
        QVERIFY(inRun);
        QCOMPARE(word.created, 1);
        QVERIFY(!form->busy());
        // A sheet whose document was written before the deadline is shown (its page
        // blank); what the user typed reaches the main window while it is shown, and
        // never a box hidden meanwhile.
        PreviewWindow* preview = PreviewWindowOf();
        const bool handedOver = preview && preview->isVisible();
        QCOMPARE(handedOver, !inRun);
        QCoreApplication::processEvents();
        QTRY_COMPARE(form->addressBox()->text(), kTypedValues[1] + (handedOver ? QString() : kTyped));
        if (handedOver)
            preview->goBack();
        QVERIFY(OfficeCountBecomes(env->root(), 0));
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
    }

private:
    // Once the first error box is closed, the user types kTyped into the second box.
    void TypeAfterTheBox()
    {
        dialogs->onShow = [this](const FakeDialogs::Shown& shown) {
            if (shown.kind != FakeDialogs::Kind::Warning || typing)
                return;
            typing = true;
            QTimer::singleShot(0, form.get(), [this] { QTest::keyClicks(form->addressBox(), kTyped); });
        };
    }

    const QString kTyped = QStringLiteral("Z");
    bool typing = false;
    int started = 0;
    std::unique_ptr<WordFactoryOverride> offices;
    std::unique_ptr<TmpfsMount> mount;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestOneReportOffice)
#include "test_onereport_office.moc"
