// Faults with the real office: the office killed at a step of a run, a temporary
// folder that fills up, turns read-only or goes away during a run, and two copies
// of the program generating at the same time.
#include "app/Form1.h"
#include "app/Form1Generation.h"
#include "common/AppError.h"
#include "common/Config.h"
#include "common/PictureBox.h"
#include "common/ProgramFolder.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"
#include "preview/Form2.h"
#include "support/FakeDialogs.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {

const QStringList kValues = {"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"};
// Known: the office's lock file ".~lock.<name>#" stays beside the temporary document
// when the office dies with it open or fails to save it; nothing removes it.
constexpr qint64 kRunLimitMs = 60000;  // a run that takes longer than this hangs

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Lines(const QString& path, const QList<int>& lines)
{
    QStringList out;
    for (int l : lines)
        out << QStringLiteral("%1:%2").arg(path).arg(l);
    return out;
}
QStringList Run(const QList<int>& lines) { return Lines(QStringLiteral("Form1.PushButton6_Click"), lines); }
QStringList Snap(const QList<int>& lines) { return Lines(QStringLiteral("Form1.SaveDocAsJPG"), lines); }
// A hand-over without a page picture: it cannot be loaded, and the preview has none
// to draw.
const QStringList kNoPage = Run({248}) + QStringList{QStringLiteral("Form2.RedrawImage:112")};

// The office module's own entry point, so that tests can stand between the program
// and a real office.
VennamorCreateWordBackendFn ModuleEntry()
{
    static VennamorCreateWordBackendFn create = nullptr;
    if (!create) {
        auto* library = new QLibrary(ProgramFolder() + QStringLiteral("/libvennamor_lo.so"));
        if (library->load())
            create = reinterpret_cast<VennamorCreateWordBackendFn>(library->resolve(VENNAMOR_CREATE_WORD_BACKEND));
    }
    return create;
}

// A real office with a hook that runs before each of its calls (counted from 0).
class HookedBackend : public WordBackend {
public:
    HookedBackend(std::unique_ptr<WordBackend> office, std::function<void(int)> beforeCall)
        : mOffice(std::move(office)), mBefore(std::move(beforeCall)) {}

    DocId open(const QString& path, bool readOnly) override { hook(); return mOffice->open(path, readOnly); }
    void replaceAll(DocId doc, const QString& s, const QString& r, bool c, bool w) override
    {
        hook();
        mOffice->replaceAll(doc, s, r, c, w);
    }
    void saveAs(DocId doc, const QString& path) override { hook(); mOffice->saveAs(doc, path); }
    void close(DocId doc) override { hook(); mOffice->close(doc); }
    QByteArray renderFirstPage(DocId doc) override { hook(); return mOffice->renderFirstPage(doc); }
    void quit() override { hook(); mOffice->quit(); }

private:
    void hook()
    {
        if (mBefore)
            mBefore(mCalls);
        ++mCalls;
    }
    std::unique_ptr<WordBackend> mOffice;
    std::function<void(int)> mBefore;
    int mCalls = 0;
};

// The program's offices, each real, with hooks: `atCreation(n)` runs before the n-th
// office of the test is started, `beforeCall(n, call)` before each call into it.
class HookedFactory {
public:
    HookedFactory() { SetWordFactory([this] { return make(); }); }
    ~HookedFactory() { SetWordFactory({}); }

    std::function<void(int office)> atCreation;
    std::function<void(int office, int call)> beforeCall;
    int created = 0;

private:
    std::unique_ptr<WordApplication> make()
    {
        const int n = created++;
        if (atCreation)
            atCreation(n);
        VennamorCreateWordBackendFn create = ModuleEntry();
        if (!create)
            throw AppError(QStringLiteral("The office module could not be loaded"));
        QString error;
        std::unique_ptr<WordBackend> office(create(&error));
        if (!office)
            throw AppError(error);
        auto hook = [this, n](int call) {
            if (beforeCall)
                beforeCall(n, call);
        };
        return std::make_unique<WordApplication>(std::make_unique<HookedBackend>(std::move(office), hook));
    }
};

bool Mount(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("mount"), args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class TestFaultsOffice : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        dialogs = std::make_unique<FakeDialogs>();
        // What the clipboard held before would stand in for a page never rendered.
        QGuiApplication::clipboard()->clear();
        form = std::make_unique<Form1>();
        form->show();
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        if (!mMounted.isEmpty()) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mMounted});
            mMounted.clear();
        }
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
        env.reset();
    }

    void officeKilledDuringARun_data()
    {
        QTest::addColumn<int>("office");
        QTest::addColumn<int>("killBefore");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("handedOver");
        // The run's office: open, three replace-alls, saveAs, close, quit. A quit
        // finds the office gone and has nothing left to do.
        QTest::newRow("run: right after its start") << 0 << 0 << Run({116}) << false;
        QTest::newRow("run: before the 2nd replace-all") << 0 << 2 << Run({174, 202, 222, 226}) << true;
        QTest::newRow("run: before saveAs") << 0 << 4 << Run({222, 226}) << true;
        QTest::newRow("run: before quit") << 0 << 6 << QStringList() << true;
        // The snapshot's office: open, render, close, quit.
        QTest::newRow("snapshot: right after its start") << 1 << 0 << Snap({118, 120, 122, 124}) + kNoPage << true;
        QTest::newRow("snapshot: before the render") << 1 << 1 << Snap({120, 122, 124}) + kNoPage << true;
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
        QList<OfficeProcessInfo> before;
        pid_t killed = 0;
        word.atCreation = [&](int) { before = OfficesUnder(env->root()); };
        word.beforeCall = [&](int n, int call) {
            if (n == office && call == killBefore)
                killed = KillNewOffice(env->root(), before);
        };
        fill();
        QElapsedTimer t;
        t.start();
        form->PushButton6_Click();
        QVERIFY2(t.elapsed() < kRunLimitMs, qPrintable(QStringLiteral("the run took %1 ms").arg(t.elapsed())));
        QVERIFY(killed > 0);
        if (handedOver)
            QTRY_VERIFY(PreviewWindow() && !PreviewWindow()->mFirstActivate);

        QCOMPARE(dialogs->reportedLines(), reports);
        if (!reports.isEmpty())
            QVERIFY2(dialogs->shown.first().text.contains("killed by signal 9")
                         || dialogs->shown.first().text.contains("office"),
                     qPrintable(dialogs->shown.first().text));
        QVERIFY(OfficeCountBecomes(env->root(), 0, 0));
        QCOMPARE(word.created, handedOver ? 2 : 1);
        finishFaultyRun(handedOver);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());

        word.beforeCall = nullptr;
        nextRunWorks();
    }

    void temporaryFolderFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QStringList>("leftBehind");
        const QStringList noTemplate = Run({108, 116});
        // tmpfs sizes: too small for the template copy; room for the copy but not the
        // document; room for both but not the page picture.
        QTest::newRow("full: no room for the template copy") << "tmpfs 16k" << noTemplate << false << QStringList();
        QTest::newRow("full: no room for the document")
            << "tmpfs 48k" << Run({222}) + Snap({122}) + kNoPage << true << QStringList();
        QTest::newRow("full: no room for the page picture")
            << "tmpfs 200k" << Snap({122}) + kNoPage << true << QStringList();
        QTest::newRow("a file in place of the folder") << "file" << noTemplate << false << QStringList();
        // Read-only from the office's start on: the office gives no document of the
        // copy, and the copy cannot be deleted until the folder can be written again.
        QTest::newRow("read-only during the run")
            << "read-only" << QStringList() << false << QStringList({"template.dot"});
        QTest::newRow("removed before the copy is opened") << "removed at open" << Run({116}) << false << QStringList();
        QTest::newRow("removed before the snapshot")
            << "removed at snapshot" << Snap({118, 120, 122, 124}) + kNoPage << true << QStringList();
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
            if (::geteuid() != 0)
                QSKIP("a tmpfs can only be mounted for the test when it runs as root");
            const QString size = fault == "read-only" ? QStringLiteral("8m") : fault.mid(6);
            if (!Mount({"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}))
                QSKIP("mounting a tmpfs failed; the test needs a system that allows it");
            mMounted = folder;
        }
        if (fault == "file") {
            QVERIFY(QDir().rmdir(folder));
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (fault == "read-only")
            word.atCreation = [&](int n) {
                if (n == 0)
                    QVERIFY(Mount({"-o", "remount,ro", folder}));
            };
        if (fault.startsWith("removed"))
            word.atCreation = [&](int n) {
                if (n == (fault == "removed at open" ? 0 : 1))
                    QVERIFY(QDir(folder).removeRecursively());
            };
        env->setEnv("TEMP", QFile::encodeName(folder));

        fill();
        QElapsedTimer t;
        t.start();
        form->PushButton6_Click();
        QVERIFY2(t.elapsed() < kRunLimitMs, qPrintable(QStringLiteral("the run took %1 ms").arg(t.elapsed())));
        if (handedOver)
            QTRY_VERIFY(PreviewWindow() && !PreviewWindow()->mFirstActivate);
        QCOMPARE(dialogs->reportedLines(), reports);
        if (!handedOver)
            QCOMPARE(dialogs->texts().last(),
                     QStringLiteral("Error creating template. Please email screenshot of this message to ")
                         + SupportEmail());
        QVERIFY(OfficeCountBecomes(env->root(), 0, 0));
        finishFaultyRun(handedOver);
        if (fault == "read-only")
            QVERIFY(Mount({"-o", "remount,rw", folder}));
        if (!fault.startsWith("removed") && fault != "file") {
            QCOMPARE(FilesIn(folder).join(" "), leftBehind.join(" "));
        }

        // A sound folder again: for a read-only one the same folder, whose leftover
        // copy the next run uses and removes; otherwise the usual one.
        if (fault != "read-only") {
            if (!mMounted.isEmpty()) {
                QVERIFY(QProcess::execute(QStringLiteral("umount"), {mMounted}) == 0);
                mMounted.clear();
            }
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
    // folder) generate at the same time: each saves a sheet of its own values, their
    // offices never share a profile, and nothing is left running or lying about.
    void twoCopiesAtOnce()
    {
        QFETCH(int, delayMs);
        const QStringList values[2] = {kValues, {"Bram Stoke", "14 Cinder Lane", "Oxbury", "ME", "04011"}};
        const QString thirdLine[2] = {"Fenwick, VT 05401", "Oxbury, ME 04011"};
        // No TEMP: both use the user's own folder under the system's temporary one.
        const QString systemTemp = env->root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(systemTemp));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TEMP"));
        environment.insert(QStringLiteral("TMPDIR"), systemTemp);

        QProcess copies[2];
        QString out[2];
        for (int i = 0; i < 2; ++i) {
            out[i] = env->root() + QStringLiteral("/copy%1.doc").arg(i + 1);
            copies[i].setProcessEnvironment(environment);
            copies[i].setProcessChannelMode(QProcess::MergedChannels);
        }
        copies[0].start(QStringLiteral(VENNAMOR_GENERATE_ONCE), QStringList{out[0]} + values[0]);
        QElapsedTimer t;
        t.start();
        bool secondStarted = false;
        int mostAtOnce = 0;
        QString shared;
        while (t.elapsed() < 180000) {
            if (!secondStarted && t.elapsed() >= delayMs) {
                copies[1].start(QStringLiteral(VENNAMOR_GENERATE_ONCE), QStringList{out[1]} + values[1]);
                secondStarted = true;
            }
            const QList<OfficeProcessInfo> offices = OfficesUnder(env->root());
            mostAtOnce = qMax(mostAtOnce, int(offices.size()));
            for (int a = 0; a < offices.size(); ++a)
                for (int b = a + 1; b < offices.size(); ++b)
                    if (offices[a].profile == offices[b].profile)
                        shared = offices[a].profile;
            if (secondStarted && copies[0].state() == QProcess::NotRunning
                && copies[1].state() == QProcess::NotRunning)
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
        QVERIFY2(mostAtOnce >= 2, "the copies' offices never ran at the same time");

        for (int i = 0; i < 2; ++i) {
            const QString text = AntiwordText(out[i]);
            QCOMPARE(text.count(values[i][0]), 30);
            QCOMPARE(text.count(values[i][1]), 30);
            QCOMPARE(text.count(thirdLine[i]), 30);
            QCOMPARE(text.count(values[1 - i][0]), 0);
        }
        QVERIFY(OfficeCountBecomes(env->root(), 0, 0));
        const QString userTemp = systemTemp + QStringLiteral("/vennamor-%1").arg(::getuid());
        QVERIFY(QFileInfo(userTemp).isDir());
        QCOMPARE(FilesIn(userTemp), QStringList());
    }

private:
    void fill()
    {
        QLineEdit* boxes[] = {form->Text1, form->Text2, form->Text3, form->Text4, form->Text5};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(kValues[i]);
    }

    // After a run that went wrong: the busy flag is down, the pointer is back, and
    // "< Back" (when the preview came) leads to the main window.
    void finishFaultyRun(bool handedOver)
    {
        QVERIFY(!form->mBusy);
        QCOMPARE(form->mousePointer(), MousePointer::Default);
        Form2* preview = PreviewWindow();
        if (handedOver) {
            QVERIFY(preview && preview->isVisible());
            preview->PushButton8_Click();
        } else {
            QVERIFY(!preview || !preview->isVisible());
        }
        QVERIFY(form->isVisible());
    }

    // A press with every office left alone gives a whole sheet, read by antiword.
    void nextRunWorks()
    {
        dialogs->clear();
        form->PushButton6_Click();
        QCOMPARE(dialogs->texts(), QStringList());
        Form2* preview = PreviewWindow();
        QVERIFY(preview && preview->isVisible());
        QTRY_COMPARE(preview->Zoom_Ori->picture().size(), QSize(680, 880));
        const QString text = AntiwordText(preview->mWordFile);
        QCOMPARE(text.count(kValues[0]), 30);
        QCOMPARE(text.count(kValues[1]), 30);
        QCOMPARE(text.count(QStringLiteral("Fenwick, VT 05401")), 30);
        preview->PushButton8_Click();
        QVERIFY(OfficeCountBecomes(env->root(), 0, 0));
    }

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<Form1> form;
    QString mMounted;
};

QTEST_MAIN(TestFaultsOffice)
#include "test_faults_office.moc"
