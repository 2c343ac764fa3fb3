// Faults during a run and while the program runs, with the word-processor double:
// an office that dies at each of its calls, and a settings file that goes bad under
// the running program.
#include "app/Form1.h"
#include "app/Form1Generation.h"
#include "app/SettingsStore.h"
#include "common/Config.h"
#include "common/PictureBox.h"
#include "labels/WordApplication.h"
#include "preview/Form2.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

const QString kDied = QStringLiteral("The office has died");

QString Sheet()
{
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Company Name\nAddress\nCity State Zip Code\n");
    return text;
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString Stored(const QString& key)
{
    return SettingsStore::Read(QStringLiteral("Karvento"), QStringLiteral("Vennamor"), key,
                               QStringLiteral("<missing>"));
}

// A double whose office dies at its n-th call (counting from 0): that call and every
// later one fail, as they do when the office process has gone.
class DyingBackend : public FakeWordBackend {
public:
    DyingBackend(std::shared_ptr<Control> control, int dieAt)
        : FakeWordBackend(std::move(control)), mDieAt(dieAt) {}

    DocId open(const QString& path, bool readOnly) override
    {
        tick();
        return FakeWordBackend::open(path, readOnly);
    }
    void replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                    bool matchWholeWord) override
    {
        tick();
        FakeWordBackend::replaceAll(doc, search, replacement, matchCase, matchWholeWord);
    }
    void saveAs(DocId doc, const QString& path) override
    {
        tick();
        FakeWordBackend::saveAs(doc, path);
    }
    void close(DocId doc) override
    {
        tick();
        FakeWordBackend::close(doc);
    }
    QByteArray renderFirstPage(DocId doc) override
    {
        tick();
        return FakeWordBackend::renderFirstPage(doc);
    }
    void quit() override
    {
        tick();
        FakeWordBackend::quit();
    }

private:
    void tick()
    {
        if (mCalls++ == mDieAt) {
            for (const char* member : {"open", "replaceAll", "saveAs", "close", "renderFirstPage", "quit"})
                control()->failWith.insert(QLatin1String(member), kDied);
        }
    }
    int mDieAt;
    int mCalls = 0;
};

// Offices over the double; the office of creation `dyingOffice` (0 the run's, 1 the
// snapshot's) dies at its call `dieAt`. Every control is kept to check afterwards.
class DyingFactory {
public:
    DyingFactory() { SetWordFactory([this] { return make(); }); }
    ~DyingFactory() { SetWordFactory({}); }

    int dyingOffice = -1;
    int dieAt = -1;
    std::vector<std::shared_ptr<FakeWordBackend::Control>> backends;

private:
    std::unique_ptr<WordApplication> make()
    {
        auto control = std::make_shared<FakeWordBackend::Control>();
        control->openText = Sheet();
        const int index = int(backends.size());
        backends.push_back(control);
        const int at = index == dyingOffice ? dieAt : -1;
        return std::make_unique<WordApplication>(std::make_unique<DyingBackend>(control, at));
    }
};

void Fill(Form1& form, const QStringList& values)
{
    QLineEdit* boxes[] = {form.Text1, form.Text2, form.Text3, form.Text4, form.Text5};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(values[i]);
}

// Makes `path` impossible to replace, even for root; false when the system refuses.
bool MakeImmutable(const QString& path, bool on)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(path, on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner)
               && QFile::setPermissions(QFileInfo(path).absolutePath(),
                                        on ? QFile::ReadOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        dialogs = std::make_unique<FakeDialogs>();
        // What the clipboard held before would stand in for a page that was never
        // rendered.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        env.reset();
    }

    void officeDiesAtEachCall_data()
    {
        QTest::addColumn<int>("office");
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
        // The run's office: open, three replace-alls, saveAs, close, quit.
        QTest::newRow("run: open") << 0 << 0 << run({116}) << false;
        QTest::newRow("run: 1st replace-all") << 0 << 1 << run({146, 174, 202, 222, 226, 228}) << true;
        QTest::newRow("run: 2nd replace-all") << 0 << 2 << run({174, 202, 222, 226, 228}) << true;
        QTest::newRow("run: 3rd replace-all") << 0 << 3 << run({202, 222, 226, 228}) << true;
        QTest::newRow("run: saveAs") << 0 << 4 << run({222, 226, 228}) << true;
        QTest::newRow("run: close") << 0 << 5 << run({226, 228}) << true;
        QTest::newRow("run: quit") << 0 << 6 << run({228}) << true;
        // The snapshot's office: open, render, close, quit. Without a page picture
        // the hand-over cannot load one (248) and goes on without it, and the preview
        // has no page to draw.
        const QStringList noPage = run({248}) + QStringList{"Form2.RedrawImage:112"};
        QTest::newRow("snapshot: open") << 1 << 0 << snap({118, 120, 122, 124, 126}) + noPage << true;
        QTest::newRow("snapshot: render") << 1 << 1 << snap({120, 122, 124, 126}) + noPage << true;
        QTest::newRow("snapshot: close") << 1 << 2 << snap({124, 126}) << true;
        QTest::newRow("snapshot: quit") << 1 << 3 << snap({126}) << true;
    }

    // Each failing step is reported under its own line and the run goes on; every
    // office is ended; only the document is left, and "< Back" takes it away; the
    // next press makes a whole sheet.
    void officeDiesAtEachCall()
    {
        QFETCH(int, office);
        QFETCH(int, dieAt);
        QFETCH(QStringList, reports);
        QFETCH(bool, handedOver);

        DyingFactory word;
        word.dyingOffice = office;
        word.dieAt = dieAt;
        form = std::make_unique<Form1>();
        form->show();
        Fill(*form, {"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"});
        form->PushButton6_Click();
        // The preview sets its page up when it is activated, which comes as an event.
        if (handedOver)
            QTRY_VERIFY(PreviewWindow() && !PreviewWindow()->mFirstActivate);

        QCOMPARE(dialogs->reportedLines(), reports);
        QVERIFY2(dialogs->shown.first().text.contains(kDied), qPrintable(dialogs->shown.first().text));
        for (const auto& c : word.backends)
            QVERIFY(c->destroyed);
        QVERIFY(!form->mBusy);
        QCOMPARE(form->mousePointer(), MousePointer::Default);

        Form2* preview = PreviewWindow();
        if (handedOver) {
            QCOMPARE(word.backends.size(), size_t(2));
            QVERIFY(preview && preview->isVisible());
            QVERIFY(!form->isVisible());
            QCOMPARE(FilesIn(env->tempFolder()), QStringList({QFileInfo(preview->mWordFile).fileName()}));
            preview->PushButton8_Click();
        } else {
            QCOMPARE(word.backends.size(), size_t(1));
            QCOMPARE(dialogs->texts().last(),
                     "Error creating template. Please email screenshot of this message to " + SupportEmail());
            QVERIFY(!preview || !preview->isVisible());
        }
        QVERIFY(form->isVisible());
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());

        // The next press, with offices that live.
        dialogs->clear();
        word.dyingOffice = -1;
        word.backends.clear();
        form->PushButton6_Click();
        QCOMPARE(dialogs->texts(), QStringList());
        preview = PreviewWindow();
        QVERIFY(preview && preview->isVisible());
        QTRY_COMPARE(preview->Zoom_Ori->picture().size(), QSize(680, 880));
        const QString text = QString::fromUtf8(ReadBytes(preview->mWordFile));
        QCOMPARE(text.count(QStringLiteral("Ada Quill\n9 Lantern Row\nFenwick, VT 05401\n")), 30);
        for (const auto& c : word.backends)
            QVERIFY(c->destroyed);
        preview->PushButton8_Click();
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
        word.setup = [](FakeWordBackend::Control& c) { c.openText = Sheet(); };
        form = std::make_unique<Form1>();
        form->mOpenUrl = [](const QString&) {};
        form->Form_Load();
        form->ShowAtStart();
        QCOMPARE(dialogs->texts(), QStringList());
        const QString file = env->settingsFile();
        QVERIFY(QFileInfo(file).isFile());

        const QByteArray garbage("[Vennamor\n\x01\xff\xfe=\x80\nText1\n");
        auto undo = qScopeGuard([&] {
            if (fault == "read-only")
                MakeImmutable(file, false);
        });
        if (fault == "read-only") {
            if (!MakeImmutable(file, true))
                QSKIP("the settings file cannot be made read-only here (chattr +i failed)");
        } else if (fault == "unreadable") {
            // Unreadable to root too: a folder where the file was.
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
        } else if (fault == "garbage") {
            QVERIFY(WriteBytes(file, garbage));
        } else {
            QVERIFY(QFile::remove(file));
        }

        form->Text2->setFocus();
        form->Text2->selectAll();
        QTest::keyClicks(form->Text2, QStringLiteral("Oak"));
        QTest::keyClicks(form->Text3, QStringLiteral("ly"));
        QCOMPARE(form->Text2->text(), QStringLiteral("Oak"));
        QCOMPARE(form->Text3->text(), QStringLiteral("Marrowbyly"));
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
        form->PushButton6_Click();
        QCOMPARE(dialogs->texts(), QStringList());
        QVERIFY(PreviewWindow() && PreviewWindow()->isVisible());
        QCOMPARE(word.backends.size(), before + 2);
        QCOMPARE(word.backends[before]->calls[2],
                 QStringLiteral("replaceAll(1, \"Address\", \"Oak\", matchCase=false, matchWholeWord=false)"));
        PreviewWindow()->PushButton8_Click();

        // Sound again: the next keystroke lands.
        if (fault == "read-only")
            QVERIFY(MakeImmutable(file, false));
        else if (fault == "unreadable")
            QVERIFY(QDir().rmdir(file));
        QTest::keyClicks(form->Text2, QStringLiteral("s"));
        QCOMPARE(Stored("Text2"), QStringLiteral("Oaks"));
        QCOMPARE(form->Text1->text(), QStringLiteral("Karvento"));
        QVERIFY(dialogs->reportedLines().isEmpty());
    }

private:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<Form1> form;
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
