// Faults during a run and while the program runs, with the word-processor double:
// an office that dies at each of its calls, and a settings file that goes bad under
// the running program; and the hooked office these faults are made with.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "app/SettingsStore.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/GenerationFixture.h"
#include "support/HookedBackend.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"
#include "widgets/PictureBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <unistd.h>

namespace vennamor {

namespace {

const QString kDied = QStringLiteral("The office has died");

QString Stored(const QString& key)
{
    return SettingsStore::Read(QStringLiteral("Karvento"), QStringLiteral("Vennamor"), key,
                               QStringLiteral("<missing>"));
}

// The double's office dies: this call and every later one fail, as they do when the
// office process has gone.
void Die(FakeWordBackend::Control& control)
{
    for (const char* member :
         {"open", "replaceAll", "fitLabelLines", "saveAs", "close", "renderFirstPage", "exportPdf", "quit"})
        control.failWith.insert(QLatin1String(member), kDied);
}

// Offices over the double; the office of creation `dyingOffice` (0 the first) dies
// at its call `dieAt` (counting from 0), or with `alone` only that call fails and the
// office lives on. Every control is kept to check afterwards.
class DyingFactory {
public:
    int dyingOffice = -1;
    int dieAt = -1;
    bool alone = false;
    std::vector<std::shared_ptr<FakeWordBackend::Control>> backends;

private:
    std::unique_ptr<WordApplication> make()
    {
        auto control = std::make_shared<FakeWordBackend::Control>();
        control->openText = PlaceholderSheet();
        const int index = int(backends.size());
        backends.push_back(control);
        HookedBackend::Hooks hooks;
        if (index == dyingOffice) {
            hooks.before = [control, at = dieAt, alone = alone](int call) {
                if (alone)
                    control->failWith.clear();
                if (call == at)
                    Die(*control);
            };
        }
        return std::make_unique<WordApplication>(
            std::make_unique<HookedBackend>(std::make_unique<FakeWordBackend>(control), hooks));
    }

    // Last, so that the factory goes back before the controls go.
    WordFactoryOverride mInPlace{[this] { return make(); }};
};

// A folder that cannot be written, and that makes the file in it read-only with it.
// Permissions stop everybody but root; root (as CI runs the tests) gets a tmpfs over
// the folder, mounted from the start, which is then remounted read-only.
class ReadOnlyFolder {
public:
    // Before the program has written anything there: the mount hides what the
    // folder held.
    bool prepare(const QString& folder)
    {
        mFolder = folder;
        return ::geteuid() != 0 || mMount.mount(folder, QStringLiteral("1m"));
    }
    bool set(bool readOnly)
    {
        if (::geteuid() == 0)
            return mMount.setReadOnly(readOnly);
        const QFile::Permissions folderBits = QFile::ReadOwner | QFile::ExeOwner;
        bool ok = QFile::setPermissions(mFolder, readOnly ? folderBits : folderBits | QFile::WriteOwner);
        for (const QString& name : FilesIn(mFolder))
            ok = QFile::setPermissions(mFolder + QLatin1Char('/') + name,
                                       readOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner) &&
                 ok;
        return ok;
    }
    QString error() const { return mMount.error(); }

private:
    QString mFolder;
    TmpfsMount mMount;
};

}  // namespace

class TestFaults : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Every call of a run reaches the office underneath through the hooks, with what
    // it gives back, a failing one too; the pool's warm-up, its question whether the
    // office runs and its kill reach it without them. A call that went past the hooks
    // would be one at which no test can make an office die.
    void hookedOfficeHandsOnEveryCall()
    {
        auto control = std::make_shared<FakeWordBackend::Control>();
        control->openText = PlaceholderSheet();
        QList<int> before;
        QList<int> after;
        HookedBackend::Hooks hooks;
        hooks.before = [&](int call) { before << call; };
        hooks.after = [&](int call) { after << call; };
        HookedBackend office(std::make_unique<FakeWordBackend>(control), hooks);
        const QString folder = env->tempFolder();

        office.warmUp("template");
        const WordBackend::DocId doc = office.open(folder + QStringLiteral("/template.dot"), true);
        QCOMPARE(doc, 1);
        office.replaceAll(doc, QStringLiteral("Address"), QStringLiteral("9 Lantern Row"), false, false);
        office.fitLabelLines(doc);
        office.saveAs(doc, folder + QStringLiteral("/sheet.doc"));
        QCOMPARE(office.renderFirstPage(doc, kSnapshotPixelsPerInch), FakeWordBackend::pagePicture());
        office.exportPdf(doc, folder + QStringLiteral("/sheet.pdf"));
        control->failWith.insert(QStringLiteral("close"), kDied);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, office.close(doc));
        office.quit();
        QVERIFY(office.running());
        office.kill();
        QVERIFY(control->killed);
        QVERIFY(!office.running());

        QCOMPARE(control->names(), QStringList({"warmUp", "open", "replaceAll", "fitLabelLines", "saveAs",
                                                "renderFirstPage", "exportPdf", "close", "quit"}));
        QCOMPARE(before, QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(after, before);
        QVERIFY(ReadBytes(folder + QStringLiteral("/sheet.pdf")).contains("9 Lantern Row"));
    }

    void officeDiesAtEachCall_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::addColumn<int>("dieAt");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("handedOver");
        const auto run = [](QList<int> lines) {
            QStringList out;
            for (int l : lines)
                out << QStringLiteral("Form1.PushButton6_Click:%1").arg(l);
            return out;
        };
        const auto snap = [](QList<int> lines) {
            QStringList out;
            for (int l : lines)
                out << QStringLiteral("Form1.SaveDocAsJPG:%1").arg(l);
            return out;
        };
        // The run's one office: open, three replace-alls, the fitting, the page's render,
        // saveAs, close, quit. A run whose document was not saved ends after its office,
        // with nothing to show.
        QTest::newRow("run: open") << false << 0 << run({Run::kOpenTemplate}) << false;
        QTest::newRow("run: 1st replace-all")
            << false << 1
            << run({Run::kCompanyPass + Run::kExecute, Run::kAddressPass + Run::kExecute,
                    Run::kCityPass + Run::kExecute, Run::kFitLines, Run::kSaveAs, Run::kCloseDocument,
                    Run::kQuitWord})
            << false;
        QTest::newRow("run: 2nd replace-all")
            << false << 2
            << run({Run::kAddressPass + Run::kExecute, Run::kCityPass + Run::kExecute, Run::kFitLines,
                    Run::kSaveAs, Run::kCloseDocument, Run::kQuitWord})
            << false;
        QTest::newRow("run: 3rd replace-all") << false << 3
                                              << run({Run::kCityPass + Run::kExecute, Run::kFitLines,
                                                      Run::kSaveAs, Run::kCloseDocument, Run::kQuitWord})
                                              << false;
        QTest::newRow("run: fitting")
            << false << 4 << run({Run::kFitLines, Run::kSaveAs, Run::kCloseDocument, Run::kQuitWord})
            << false;
        // Dead in the render, the office cannot save either: the sheet's save says why.
        QTest::newRow("run: render") << false << 5 << run({Run::kSaveAs, Run::kCloseDocument, Run::kQuitWord})
                                     << false;
        QTest::newRow("run: saveAs") << false << 6 << run({Run::kSaveAs, Run::kCloseDocument, Run::kQuitWord})
                                     << false;
        QTest::newRow("run: close") << false << 7 << run({Run::kCloseDocument, Run::kQuitWord}) << true;
        QTest::newRow("run: quit") << false << 8 << run({Run::kQuitWord}) << true;
        // The render alone fails: the sheet is saved and handed over, the snapshot says
        // why it has no picture, and the preview shows a blank page without a box of
        // its own.
        QTest::newRow("render alone") << true << 5 << snap({Snap::kCopyAsPicture}) << true;
    }

    // Each failing step is reported under its own line and the run goes on; every
    // office is ended; only a saved document is left, and "< Back" takes it away; the
    // next press makes a whole sheet.
    void officeDiesAtEachCall()
    {
        QFETCH(bool, alone);
        QFETCH(int, dieAt);
        QFETCH(QStringList, reports);
        QFETCH(bool, handedOver);

        DyingFactory word;
        word.dyingOffice = 0;
        word.dieAt = dieAt;
        word.alone = alone;
        fill();
        form->startSheet();
        // The preview sets its page up when it is activated, which comes as an event.
        if (handedOver)
            QTRY_VERIFY(PreviewWindowOf() && !PreviewWindowOf()->firstActivate());

        QCOMPARE(dialogs->reportedLines(), reports);
        QVERIFY2(dialogs->shown.first().text.contains(kDied), qPrintable(dialogs->shown.first().text));
        for (const auto& c : word.backends)
            QVERIFY(c->destroyed);

        QCOMPARE(word.backends.size(), size_t(1));
        if (handedOver)
            QCOMPARE(FilesIn(env->tempFolder()),
                     QStringList({QFileInfo(PreviewWindowOf()->wordFile()).fileName()}));
        else if (!reports.contains(RunLine(Run::kSaveAs)))  // no document to fill
            QCOMPARE(dialogs->texts().last(), TemplateErrorText());
        finishFaultyRun(handedOver);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());

        // The next press, with offices that live.
        dialogs->clear();
        word.dyingOffice = -1;
        word.backends.clear();
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        PreviewWindow* preview = PreviewWindowOf();
        QVERIFY(preview && preview->isVisible());
        QTRY_COMPARE(preview->fullSizePage()->picture().size(), QSize(680, 880));
        const QString text = QString::fromUtf8(ReadBytes(preview->wordFile()));
        QCOMPARE(text.count(QStringLiteral("Ada Quill\n9 Lantern Row\nFenwick, VT 05401\n")), 30);
        for (const auto& c : word.backends)
            QVERIFY(c->destroyed);
        preview->goBack();
    }

    void settingsGoBadWhileRunning_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("reported");
        QTest::newRow("made read-only") << "read-only" << true;
        QTest::newRow("made unreadable") << "unreadable" << true;
        QTest::newRow("filled with garbage") << "garbage" << false;
        QTest::newRow("deleted") << "deleted" << false;
    }

    // The store goes bad after start-up: the typed text stays in its box, a write
    // that cannot land is reported once, a press still makes the sheet with what the
    // boxes show, and once the store is sound again the next keystroke is kept.
    void settingsGoBadWhileRunning()
    {
        QFETCH(QString, fault);
        QFETCH(bool, reported);
        FakeWordFactory word;
        word.setup = [](FakeWordBackend::Control& c) { c.openText = PlaceholderSheet(); };
        ReadOnlyFolder readOnly;
        if (fault == "read-only")
            QVERIFY2(readOnly.prepare(env->configFolder()), qPrintable(readOnly.error()));
        startLikeTheProgram();
        QCOMPARE(dialogs->texts(), QStringList());
        const QString file = env->settingsFile();
        QVERIFY(QFileInfo(file).isFile());

        const QByteArray garbage("[Vennamor\n\x01\xff\xfe=\x80\nText1\n");
        auto undo = qScopeGuard([&] {
            if (fault == "read-only")
                readOnly.set(false);
        });
        if (fault == "read-only") {
            QVERIFY2(readOnly.set(true), qPrintable(readOnly.error()));
        } else if (fault == "unreadable") {
            // Unreadable to root too: a folder where the file was.
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
        } else if (fault == "garbage") {
            WriteBytes(file, garbage);
        } else {
            QVERIFY(QFile::remove(file));
        }

        form->addressBox()->setFocus();
        form->addressBox()->selectAll();
        QTest::keyClicks(form->addressBox(), QStringLiteral("Oak"));
        QTest::keyClicks(form->cityBox(), QStringLiteral("ly"));
        QCOMPARE(form->addressBox()->text(), QStringLiteral("Oak"));
        QCOMPARE(form->cityBox()->text(), QStringLiteral("Marrowbyly"));
        if (reported) {
            QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.Text2_Change:100"}));
            QVERIFY(dialogs->shown[0].text.contains(file));
        } else {
            QCOMPARE(dialogs->texts(), QStringList());
            QCOMPARE(Stored("Text2"), QStringLiteral("Oak"));
            QCOMPARE(Stored("Text3"), QStringLiteral("Marrowbyly"));
        }

        // The program goes on: a sheet with what the boxes show.
        dialogs->clear();
        const size_t before = word.backends.size();
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
        QCOMPARE(word.backends.size(), before + 1);
        QCOMPARE(
            word.backends[before]->calls[2],
            QStringLiteral("replaceAll(1, \"Address\", \"Oak\", matchCase=false, matchWholeWord=false)"));
        PreviewWindowOf()->goBack();

        // Sound again: the next keystroke lands.
        if (fault == "read-only")
            QVERIFY2(readOnly.set(false), qPrintable(readOnly.error()));
        else if (fault == "unreadable")
            QVERIFY(QDir().rmdir(file));
        QTest::keyClicks(form->addressBox(), QStringLiteral("s"));
        QCOMPARE(Stored("Text2"), QStringLiteral("Oaks"));
        QCOMPARE(form->nameBox()->text(), QStringLiteral("Karvento"));
        QVERIFY(dialogs->reportedLines().isEmpty());
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestFaults)
#include "test_faults.moc"
