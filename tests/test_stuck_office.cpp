// Offices that stop answering, with the real office: every call has a deadline,
// past which the office is killed and the step reports it, and the windows keep
// painting while the call waits.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/AppError.h"
#include "labels/OfficeModule.h"
#include "labels/TemplateResource.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/HookedBackend.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>

namespace vennamor {

namespace {

// Short, so that a stuck call costs the test little; long enough for a press's two
// office starts and its calls before the stop on a small, busy machine: the whole
// press has this one deadline.
constexpr int kDeadlineSeconds = 15;
// What a stuck call may take beyond the deadline: killing the office and its end.
constexpr qint64 kSlackMs = 5000;
constexpr int kTickMs = 100;

const QString kLate =
    QStringLiteral("The word processor did not finish within %1 seconds").arg(kDeadlineSeconds);
const QString kKilled = QStringLiteral("The office is no longer running (killed by signal 9)");
// The rows name the folder of the run's files "<folder>"; the test puts in the real one.
const QString kFolder = QStringLiteral("<folder>");

qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What the UI thread does while a call waits: a timer ticks, each tick asks the
// window for a repaint, and its button counts the clicks it gets.
class Probe : public QWidget {
public:
    Probe()
    {
        setGeometry(20, 20, 160, 80);
        button = new QPushButton(QStringLiteral("Press"), this);
        button->setGeometry(20, 20, 120, 40);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        connect(&mTimer, &QTimer::timeout, this, [this] {
            ++ticks;
            update();
            if (onTick)
                onTick();
        });
        mTimer.start(kTickMs);
        show();
    }

    QPushButton* button = nullptr;
    std::atomic<int> ticks{0};
    std::atomic<int> paints{0};
    std::atomic<int> clicks{0};
    std::function<void()> onTick;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }

private:
    QTimer mTimer;
};

// What the UI thread did between the moment the office was stopped and the end of
// the call that waited for it.
struct StuckCall {
    std::atomic<pid_t> office{0};      // the office to stop
    std::atomic<qint64> stoppedAt{0};  // ms, 0: not stopped (yet)
    std::atomic<qint64> endedAt{0};
    std::atomic<int> ticksAtStop{0};
    std::atomic<int> paintsAtStop{0};
    std::atomic<int> ticks{0};
    std::atomic<int> paints{0};
    bool waiting() const { return stoppedAt != 0 && endedAt == 0; }
};

// Makes the program's offices real ones, of which the `office`-th one the test starts
// (from 0) is stopped with SIGSTOP right before its `call`-th call, so that this call
// waits for an answer that does not come.
void StopAt(HookedFactory& word, const QString& root, int office, int call, StuckCall& stuck, Probe& probe)
{
    word.make = [root, office, &stuck](int n) {
        const QList<OfficeProcessInfo> before = OfficesUnder(root);
        std::unique_ptr<WordBackend> made = CreateWordBackend();
        if (n == office)
            stuck.office = NewOffice(root, before);
        return made;
    };
    word.before = [office, call, &stuck, &probe](int n, int c) {
        if (n != office || c != call || stuck.office == 0)
            return;
        stuck.ticksAtStop = probe.ticks.load();
        stuck.paintsAtStop = probe.paints.load();
        ::kill(stuck.office, SIGSTOP);
        stuck.stoppedAt = NowMs();
    };
    word.after = [office, call, &stuck, &probe](int n, int c) {
        if (n != office || c != call || stuck.stoppedAt == 0)
            return;
        stuck.ticks = probe.ticks - stuck.ticksAtStop;
        stuck.paints = probe.paints - stuck.paintsAtStop;
        stuck.endedAt = NowMs();
    };
}

// The pointer the user sees: the preview's hourglass while it exports, else the
// main window's.
QString PointerOf(const MainWindow& form)
{
    if (const QCursor* c = QGuiApplication::overrideCursor())
        return c->shape() == Qt::WaitCursor ? QStringLiteral("hourglass") : QStringLiteral("other");
    switch (form.mousePointer()) {
    case MousePointer::Hourglass:
        return QStringLiteral("hourglass");
    case MousePointer::Default:
        return QStringLiteral("default");
    default:
        return QStringLiteral("hand");
    }
}

// The offices of a run: the run's (its page too), the preview's PDF export.
enum OfficeOf { kRunOffice = 0, kPdfOffice = 1 };

}  // namespace

class TestStuckOffice : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init()
    {
        setUp();
        env->setEnv("VENNAMOR_OFFICE_TIMEOUT", QByteArray::number(kDeadlineSeconds));
    }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        form.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void officeStoppedDuringACall_data()
    {
        QTest::addColumn<int>("office");
        QTest::addColumn<int>("call");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QString>("pointer");  // while the call waits
        // The run's office: open, three replace-alls, the fitting, the page's render,
        // saveAs, close, quit. Once it has been killed, what is asked of it later only
        // follows from that and is not reported again; a run whose document was not
        // written shows no preview.
        QTest::newRow("run: open") << int(kRunOffice) << 0
                                   << QStringList{RunReport(Run::kOpenTemplate, kLate)} << false
                                   << "hourglass";
        QTest::newRow("run: 2nd replace-all")
            << int(kRunOffice) << 2 << QStringList{RunReport(Run::kAddressPass + Run::kExecute, kLate)}
            << false << "hourglass";
        QTest::newRow("run: fitting")
            << int(kRunOffice) << 4 << QStringList{RunReport(Run::kFitLines, kLate)} << false << "hourglass";
        // Killed in the render, the office cannot save the sheet: the save says why.
        QTest::newRow("run: page picture")
            << int(kRunOffice) << 5 << QStringList{RunReport(Run::kSaveAs, kLate)} << false << "default";
        QTest::newRow("run: saveAs") << int(kRunOffice) << 6 << QStringList{RunReport(Run::kSaveAs, kLate)}
                                     << false << "default";
        QTest::newRow("run: close") << int(kRunOffice) << 7
                                    << QStringList{RunReport(Run::kCloseDocument, kLate)} << true
                                    << "default";
        QTest::newRow("run: quit") << int(kRunOffice) << 8 << QStringList{RunReport(Run::kQuitWord, kLate)}
                                   << true << "default";
        // The preview saving the sheet as PDF: open, export, close, quit.
        QTest::newRow("PDF: export") << int(kPdfOffice) << 1
                                     << QStringList{QStringLiteral("Form2.PushButton6_Click:130 ") + kLate}
                                     << true << "hourglass";
    }

    // An office stopped (SIGSTOP) while the program waits for one of its calls: that
    // step is reported once the deadline (the press's, or the export's call's) has
    // passed, and not much later, the run goes on as after any failed call without
    // starting another office, no office is left, and all the while the UI
    // thread's timers fire and its windows repaint, with the pointer as it was.
    void officeStoppedDuringACall()
    {
        QFETCH(int, office);
        QFETCH(int, call);
        QFETCH(QStringList, reports);
        QFETCH(bool, handedOver);
        QFETCH(QString, pointer);

        Probe probe;
        StuckCall stuck;
        QSet<QString> pointersSeen;
        probe.onTick = [&] {
            if (!stuck.waiting())
                return;
            pointersSeen.insert(PointerOf(*form));
            // An office nobody kills is let go on long after the deadline, so that the
            // test fails on the time taken instead of hanging.
            if (NowMs() - stuck.stoppedAt > kDeadlineSeconds * 1000 + 4 * kSlackMs)
                ::kill(stuck.office, SIGCONT);
        };
        HookedFactory word;
        StopAt(word, env->root(), office, call, stuck, probe);
        fill();
        const QString pdf = env->root() + QStringLiteral("/sheet.pdf");
        const qint64 started = NowMs();
        form->startSheet();
        if (office == kPdfOffice) {
            PreviewWindow* preview = ShownPreview();
            QVERIFY(preview && preview->isVisible());
            dialogs->saveAnswers = QStringList{pdf};
            preview->SaveAsPdf();
        }
        QVERIFY2(stuck.stoppedAt != 0, "the office was never stopped");
        QVERIFY2(stuck.endedAt != 0, "the stopped call never ended");
        // The press has one deadline from its start, the preview's export one of its own.
        const qint64 waited = stuck.endedAt - stuck.stoppedAt;
        const qint64 deadlineAfter =
            stuck.endedAt - (office == kPdfOffice ? stuck.stoppedAt.load() : started);
        QVERIFY2(deadlineAfter >= kDeadlineSeconds * 1000 - 200 &&
                     deadlineAfter <= kDeadlineSeconds * 1000 + kSlackMs,
                 qPrintable(QStringLiteral("the stopped call ended after %1 ms").arg(waited)));
        QVERIFY2(NowMs() - started < 90000, "the run took far too long");

        // Half of what the wait allows: a busy machine may be late with a tick.
        const int ticksDue = int(waited / kTickMs / 2);
        QVERIFY2(stuck.ticks >= ticksDue,
                 qPrintable(QStringLiteral("%1 ticks while the call waited").arg(stuck.ticks.load())));
        QVERIFY2(stuck.paints >= ticksDue / 2,
                 qPrintable(QStringLiteral("%1 repaints while the call waited").arg(stuck.paints.load())));
        QCOMPARE(QStringList(pointersSeen.values()), QStringList{pointer});

        if (handedOver)
            QTRY_VERIFY(PreviewWindowOf() && !PreviewWindowOf()->firstActivate());
        reports.replaceInStrings(kFolder, env->tempFolder());
        QCOMPARE(CutToExpected(Reports(*dialogs), reports), reports);
        // No other box, but the fixed message that follows an open that failed.
        const bool notOpened = office == kRunOffice && call == 0;
        if (notOpened)
            QCOMPARE(dialogs->texts().last(), TemplateErrorText());
        int boxes = 0;
        for (const FakeDialogs::Shown& shown : dialogs->shown)
            boxes += shown.kind != FakeDialogs::Kind::SaveFile && shown.kind != FakeDialogs::Kind::Print;
        QCOMPARE(boxes, int(reports.size()) + notOpened);
        if (office == kPdfOffice)
            QVERIFY(!QFile::exists(pdf));
        QVERIFY2(OfficeCountBecomes(env->root(), 0, 10000), "an office is left after the run");
        // No office is started for the press once its deadline has passed.
        QCOMPARE(word.created, office + 1);
        finishFaultyRun(handedOver);
        // Not even the lock file of a document the office had open is left.
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
    }

    // An office that is not stopped but busy for longer than the deadline (a very
    // long value to put into thirty labels) is killed as well.
    void officeBusyPastTheDeadline()
    {
        const QString copy = env->tempFolder() + QStringLiteral("/template.dot");
        WriteBytes(copy, ReadTemplateResource());
        Probe probe;
        std::unique_ptr<WordApplication> word = CreateWordApplication();
        std::shared_ptr<WordDocument> doc = word->Documents.Open(copy, true);
        QVERIFY(doc);
        WordFindObject& find = word->Selection.Find;
        find.Text = QStringLiteral("Company Name");
        find.Replacement.Text = QString(1 << 20, QLatin1Char('x'));
        find.Wrap = 1;
        const int ticksBefore = probe.ticks;
        const qint64 started = NowMs();
        QString error;
        try {
            find.Execute(2);
        } catch (const AppError& e) {
            error = e.description();
        }
        const qint64 waited = NowMs() - started;
        QCOMPARE(error, kLate);
        QVERIFY2(waited >= kDeadlineSeconds * 1000 - 200 && waited <= kDeadlineSeconds * 1000 + kSlackMs,
                 qPrintable(QStringLiteral("the call ended after %1 ms").arg(waited)));
        QVERIFY(probe.ticks - ticksBefore >= kDeadlineSeconds * 1000 / kTickMs / 2);
        QVERIFY2(OfficeCountBecomes(env->root(), 0, 10000), "the busy office is left");
        QVERIFY_THROWS_EXCEPTION(AppError, doc->SaveAs(env->tempFolder() + QStringLiteral("/x.doc")));
        word->quit();
    }

    // An office stopped while it starts: the start fails once the deadline has
    // passed, the windows paint meanwhile, and no office is left.
    void officeStoppedWhileStarting()
    {
        Probe probe;
        QTimer watch;
        pid_t stopped = 0;
        // Looked for often: the office must be caught before it answers.
        connect(&watch, &QTimer::timeout, &watch, [&] {
            const QList<OfficeProcessInfo> offices = OfficesUnder(env->root());
            if (stopped == 0 && !offices.isEmpty()) {
                stopped = offices[0].pid;
                ::kill(stopped, SIGSTOP);
            }
        });
        watch.start(5);
        const qint64 started = NowMs();
        QString error;
        try {
            CreateWordApplication();
        } catch (const AppError& e) {
            error = e.description();
        }
        const qint64 waited = NowMs() - started;
        QVERIFY(stopped != 0);
        QVERIFY2(error.endsWith(QStringLiteral(" did not answer within %1 seconds").arg(kDeadlineSeconds)),
                 qPrintable(error));
        QVERIFY2(waited <= kDeadlineSeconds * 1000 + kSlackMs,
                 qPrintable(QStringLiteral("the start failed after %1 ms").arg(waited)));
        QVERIFY(probe.ticks >= kDeadlineSeconds * 1000 / kTickMs / 2);
        QVERIFY2(OfficeCountBecomes(env->root(), 0, 10000), "the stopped office is left");
    }

    // On a real X display, a click on a button while a call waits is held back: the
    // button acts once the call is over, not during it.
    void clickWaitsForTheCall()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display; test_stuck_office_x runs this on one");
        Probe probe;
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        std::unique_ptr<WordApplication> word = CreateWordApplication();
        const QList<OfficeProcessInfo> offices = OfficesUnder(env->root());
        QCOMPARE(offices.size(), 1);
        ::kill(offices[0].pid, SIGSTOP);
        const QPoint at = probe.button->mapToGlobal(probe.button->rect().center());
        // A real click through the X server, a second into the call.
        QTimer::singleShot(1000, [at] {
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(at.x()),
                                     QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        });
        QString error;
        try {
            word->Documents.Open(SourceDir() + QStringLiteral("/resources/template/labels.dot"), true);
        } catch (const AppError& e) {
            error = e.description();
        }
        QCOMPARE(error, kLate);
        QVERIFY2(probe.ticks >= kDeadlineSeconds * 1000 / kTickMs / 2,
                 "the timer did not fire during the call");
        QCOMPARE(probe.clicks.load(), 0);
        QTRY_COMPARE(probe.clicks.load(), 1);
        QVERIFY2(OfficeCountBecomes(env->root(), 0, 10000), "the stopped office is left");
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestStuckOffice)
#include "test_stuck_office.moc"
