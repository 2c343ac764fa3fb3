// A soak of the whole program under office faults: N presses of "Start Creating
// Template" in one process, through the main window's routines, with the real office
// and the program's pool of spares, each sheet saved (over one of a few files, so that
// saves replace earlier ones) and, every tenth, a PDF too; the values change each
// press and are read back from the saved file with antiword. Faults come at random
// moments from a seeded source, between and during presses:
//
//   kill      SIGKILL of one of this run's offices (found by its profile under the
//             soak's own root);
//   stop      SIGSTOP of an office that holds no document of ours, SIGCONT later;
//   mid-call  SIGKILL of the press's own office a moment into one of its calls.
//
//   soak [--presses=N] [--seed=S]      (300 presses; the seed from the clock)
//
// The soak runs in a child; the parent prints the child's lines and, once the child
// has ended the way the program ends, the offices left and the profiles set aside.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/Logging.h"
#include "common/TempFolder.h"
#include "labels/OfficePool.h"
#include "labels/TestSeams.h"
#include "preview/PreviewWindow.h"
#include "support/FakeDialogs.h"
#include "support/ForwardingBackend.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"
#include "support/PinnedStart.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vennamor {

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().replace('\r', "\\r").replace('\n', "\\n").constData());
    std::fflush(stdout);
}

struct Options {
    int presses = 300;
    unsigned seed = 0;
};

bool ReadOptions(int argc, char** argv, Options& options)
{
    options.seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        bool ok = false;
        if (a.startsWith(QLatin1String("--presses=")))
            options.presses = a.section(QLatin1Char('='), 1).toInt(&ok);
        else if (a.startsWith(QLatin1String("--seed=")))
            options.seed = a.section(QLatin1Char('='), 1).toUInt(&ok);
        if (!ok || options.presses < 1) {
            std::fprintf(stderr, "usage: soak [--presses=N] [--seed=S]\n");
            return false;
        }
    }
    return true;
}

long RssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// --- Finding offices ----------------------------------------------------------------

// Whether the office holds a document open: it then keeps the copy it reads the
// document's storage from open in its profile's "tmp/lu*.tmp/" folder; an idle
// office holds only deleted files there.
bool HoldsADocument(pid_t pid)
{
    const QFileInfoList fds =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo& fd : fds) {
        const QString target = fd.symLinkTarget();
        if (target.contains(QLatin1String("/tmp/lu")) && target.endsWith(QLatin1String(".tmp")))
            return true;
    }
    return false;
}

// The offices under `root` that do (or do not) hold a document.
QList<pid_t> Offices(const QString& root, bool holding)
{
    QList<pid_t> found;
    for (const OfficeProcessInfo& o : OfficesUnder(root))
        if (HoldsADocument(o.pid) == holding)
            found.append(o.pid);
    return found;
}

// --- Faults -------------------------------------------------------------------------

enum Kind { kKill, kStop, kMidCall, kKinds };
const char* const kKindNames[kKinds] = {"kill", "stop", "mid-call"};

// The faults of the run, and whether a press was under way when each came.
class Faults {
public:
    Faults(QString root, unsigned seed) : mRoot(std::move(root)), mRandom(seed) {}
    ~Faults() { joinAll(); }

    int uniform(int low, int high)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return std::uniform_int_distribution<int>(low, high)(mRandom);
    }

    // At a random moment within `windowMs` from now, maybe a kill or a stop, on a
    // thread of its own, so that it lands whatever the program is doing.
    void scheduleAmbient(int windowMs)
    {
        const int roll = uniform(0, 99);
        if (roll >= 30)
            return;
        const Kind kind = roll < 15 ? kKill : kStop;
        const int delay = uniform(0, windowMs);
        const int stopMs = uniform(500, 6000);
        const int pick = uniform(0, 1000);
        spawn([this, kind, delay, stopMs, pick] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ambient(kind, stopMs, pick);
        });
    }

    // Called before each call into the press's office: at the call chosen for this
    // press, the office holding our document is killed a moment into the call.
    void beforeCall(int call)
    {
        int at = call;
        if (!mMidCallAt.compare_exchange_strong(at, -1))
            return;
        const QList<pid_t> holding = Offices(mRoot, true);
        if (holding.isEmpty()) {
            ++mMidCallMissed;
            return;
        }
        const pid_t pid = holding.first();
        const int delay = uniform(0, 40);
        count(kMidCall, true);
        spawn([pid, delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ::kill(pid, SIGKILL);
        });
    }

    void startPress()
    {
        // The run's office makes about eight calls; from the second on it holds the
        // document.
        mMidCallAt = uniform(0, 99) < 12 ? uniform(1, 6) : -1;
        mInPress = true;
        const std::lock_guard<std::mutex> lock(mMutex);
        mPress = {};
    }

    // The faults that came during the press just over.
    struct PressFaults {
        int during = 0;
        int hits = 0;  // those that went to an office holding a document
    };
    PressFaults endPress()
    {
        mInPress = false;
        const std::lock_guard<std::mutex> lock(mMutex);
        return mPress;
    }

    void joinAll()
    {
        std::vector<std::thread> threads;
        {
            const std::lock_guard<std::mutex> lock(mThreadsMutex);
            threads.swap(mThreads);
        }
        for (std::thread& t : threads)
            t.join();
    }

    int byKind(Kind k) const { return mByKind[k]; }
    int midCallMissed() const { return mMidCallMissed; }

private:
    // Calls come on the program's worker threads, the press's faults on the UI thread.
    void spawn(std::function<void()> work)
    {
        const std::lock_guard<std::mutex> lock(mThreadsMutex);
        mThreads.emplace_back(std::move(work));
    }

    void ambient(Kind kind, int stopMs, int pick)
    {
        // A stop goes to an office that holds no document: a spare, or one ending in
        // the background.
        const QList<pid_t> offices =
            kind == kKill ? Offices(mRoot, true) + Offices(mRoot, false) : Offices(mRoot, false);
        if (offices.isEmpty())
            return;
        const pid_t pid = offices[pick % offices.size()];
        const bool atWork = HoldsADocument(pid);
        if (::kill(pid, kind == kKill ? SIGKILL : SIGSTOP) != 0)
            return;
        count(kind, atWork);
        if (kind == kStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopMs));
            ::kill(pid, SIGCONT);
        }
    }

    void count(Kind kind, bool atWork)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        ++mByKind[kind];
        if (mInPress) {
            ++mPress.during;
            mPress.hits += atWork;
        }
    }

    const QString mRoot;
    std::mutex mMutex;
    std::mt19937 mRandom;
    std::mutex mThreadsMutex;
    std::vector<std::thread> mThreads;
    std::atomic<bool> mInPress{false};
    PressFaults mPress;
    int mByKind[kKinds] = {};
    std::atomic<int> mMidCallAt{-1};
    std::atomic<int> mMidCallMissed{0};
};

// Every call of a run handed on, the faults asked first. Counted from 0 per use.
class Hooked : public ForwardingBackend {
public:
    Hooked(std::unique_ptr<WordBackend> inner, Faults& faults)
        : ForwardingBackend(std::move(inner)), mFaults(faults)
    {}

protected:
    void around(const char*, const std::function<void()>& call) override
    {
        mFaults.beforeCall(mCalls++);
        call();
    }

private:
    Faults& mFaults;
    int mCalls = 0;
};

// The program's factory over its pool; an office the pool kept from an earlier press
// comes back still hooked, and is hooked afresh.
WordFactory HookedFactoryOver(Faults& faults)
{
    return ForwardingFactory([&faults](std::unique_ptr<WordBackend> office) -> std::unique_ptr<WordBackend> {
        if (auto* earlier = dynamic_cast<Hooked*>(office.get()))
            office = earlier->release();
        return std::make_unique<Hooked>(std::move(office), faults);
    });
}

// --- Presses ------------------------------------------------------------------------

const QString kDocType = QStringLiteral("Word Files (*.doc)");
const QString kPdfType = QStringLiteral("PDF Files (*.pdf)");
constexpr int kFiles = 12;  // the sheets are saved over this many files in turn

QStringList ValuesOf(int n)
{
    // No press's value is part of another's ("Row 1 Lantern" is not in "Row 11 Lantern").
    return {QStringLiteral("Ada Quill K%1Q").arg(n), QStringLiteral("Row %1 Lantern").arg(n),
            QStringLiteral("Fenwick%1").arg(QChar(QLatin1Char('a' + n % 26))), QStringLiteral("VT"),
            QStringLiteral("%1").arg(10000 + n * 7 % 90000)};
}

QByteArray HashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(none)");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString TextOf(const QString& doc)
{
    QProcess antiword;
    antiword.start(QStringLiteral("antiword"), {QStringLiteral("-w"), QStringLiteral("0"), doc});
    if (!antiword.waitForFinished(60000)) {
        antiword.kill();
        antiword.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(antiword.readAllStandardOutput());
}

bool HasValues(const QString& text, const QStringList& v)
{
    return text.count(v[0]) >= 30 && text.count(v[1]) >= 30 &&
           text.count(QStringLiteral("%1, %2 %3").arg(v[2], v[3], v[4])) >= 30;
}

struct Tally {
    int presses = 0;
    int sheetsShown = 0;
    int savedDone = 0;
    int pdfsDone = 0;
    int lackingValues = 0;
    int damagingSaves = 0;
    int pressesWithFaults = 0;
    int faultsDuringPresses = 0;
    int faultsThatHit = 0;  // at an office holding a document, during a press
    int pressesHit = 0;
    int boxHistogram[4] = {};  // 0, 1, 2, more boxes of a press a fault hit
    int pressesWithBoxesUnhit = 0;
    QMap<QString, int> boxTexts;  // the first line of every box that was not asked for
};

class Soak {
public:
    Soak(MainWindow& form, FakeDialogs& dialogs, Faults& faults, QString out)
        : mForm(form), mDialogs(dialogs), mFaults(faults), mOut(std::move(out))
    {}

    void press(int n)
    {
        const QStringList values = ValuesOf(n);
        QLineEdit* const boxes[] = {mForm.nameBox(), mForm.addressBox(), mForm.cityBox(), mForm.stateBox(),
                                    mForm.zipBox()};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(values[i]);
        const QString doc = QStringLiteral("%1/sheet-%2.doc").arg(mOut).arg(n % kFiles);
        const QString pdf = QStringLiteral("%1/sheet-%2.pdf").arg(mOut).arg(n % kFiles);
        const bool withPdf = n % 10 == 0;
        mDialogs.clear();
        mDialogs.saveAnswers = withPdf ? QStringList{doc, pdf} : QStringList{doc};
        mDialogs.saveTypeAnswers = withPdf ? QStringList{QString(), kPdfType} : QStringList();
        mDialogs.questionAnswers = {true, true};

        mFaults.startPress();
        mFaults.scheduleAmbient(4000);
        const bool shown = run(doc, pdf, withPdf);
        const Faults::PressFaults faults = mFaults.endPress();
        check(n, doc, values, shown, faults);
        if (n % 25 == 0)
            Say(QStringLiteral("press %1: rss %2 KiB").arg(n).arg(RssKiB()));
    }

    // The files saved and not replaced since must be as they were.
    void checkAllFiles()
    {
        for (auto it = mHashes.begin(); it != mHashes.end(); ++it) {
            if (HashOf(it.key()) != it.value()) {
                ++mTally.damagingSaves;
                Say(QStringLiteral("damaged: %1").arg(it.key()));
                it.value() = HashOf(it.key());
            }
        }
    }

    const Tally& tally() const { return mTally; }

private:
    bool run(const QString& doc, const QString& pdf, bool withPdf)
    {
        mForm.startSheet();
        PreviewWindow* preview = ShownPreview();
        if (!preview || !preview->isVisible())
            return false;
        preview->saveToWordFile();
        if (withPdf)
            preview->saveToWordFile();
        preview->goBack();
        noteSaved(doc, pdf, withPdf);
        return true;
    }

    // "Done." after each save dialog: that save took place.
    void noteSaved(const QString& doc, const QString& pdf, bool withPdf)
    {
        int dialog = -1;
        QList<bool> done;
        for (const FakeDialogs::Shown& s : mDialogs.shown) {
            if (s.kind == FakeDialogs::Kind::SaveFile) {
                ++dialog;
                done.append(false);
            } else if (dialog >= 0 && s.kind == FakeDialogs::Kind::Information &&
                       s.text == QLatin1String("Done.")) {
                done[dialog] = true;
            }
        }
        mDocSaved = !done.isEmpty() && done[0];
        if (mDocSaved)
            mHashes[doc] = HashOf(doc);
        if (withPdf && done.size() > 1 && done[1]) {
            ++mTally.pdfsDone;
            mHashes[pdf] = HashOf(pdf);
        }
    }

    int boxesNotAskedFor()
    {
        int boxes = 0;
        for (const FakeDialogs::Shown& s : mDialogs.shown) {
            const bool asked = s.kind == FakeDialogs::Kind::SaveFile || s.kind == FakeDialogs::Kind::Print ||
                               (s.kind == FakeDialogs::Kind::Question &&
                                s.text.startsWith(QLatin1String("Are you sure you wish to overwrite"))) ||
                               (s.kind == FakeDialogs::Kind::Information && s.text == QLatin1String("Done."));
            if (!asked) {
                ++boxes;
                ++mTally.boxTexts[s.text.section(QLatin1Char('\r'), 0, 0).left(90)];
            }
        }
        return boxes;
    }

    void check(int n, const QString& doc, const QStringList& values, bool shown, Faults::PressFaults faults)
    {
        ++mTally.presses;
        mTally.sheetsShown += shown;
        const int boxes = boxesNotAskedFor();
        mTally.faultsDuringPresses += faults.during;
        mTally.pressesWithFaults += faults.during > 0;
        if (faults.hits > 0) {
            mTally.faultsThatHit += faults.hits;
            ++mTally.pressesHit;
            ++mTally.boxHistogram[std::min(boxes, 3)];
        } else if (boxes > 0) {
            ++mTally.pressesWithBoxesUnhit;
        }
        if (boxes > 0)
            Say(QStringLiteral("press %1: %2 fault(s), %3 at its office, %4 box(es): %5")
                    .arg(n)
                    .arg(faults.during)
                    .arg(faults.hits)
                    .arg(boxes)
                    .arg(mDialogs.texts().join(QStringLiteral(" | ")).left(600)));
        if (shown && mDocSaved) {
            ++mTally.savedDone;
            if (!HasValues(TextOf(doc), values)) {
                ++mTally.lackingValues;
                Say(QStringLiteral("press %1: %2 lacks its values").arg(n).arg(doc));
            }
        }
        // A save that did not take place leaves the file it would have replaced.
        if (!(shown && mDocSaved) && mHashes.contains(doc) && HashOf(doc) != mHashes[doc]) {
            ++mTally.damagingSaves;
            Say(QStringLiteral("press %1: a failed save changed %2").arg(n).arg(doc));
            mHashes[doc] = HashOf(doc);
        }
        mDocSaved = false;
    }

    MainWindow& mForm;
    FakeDialogs& mDialogs;
    Faults& mFaults;
    QString mOut;
    QMap<QString, QByteArray> mHashes;  // each file as last saved
    bool mDocSaved = false;
    Tally mTally;
};

void SaySummary(const Options& options, const Tally& t, const Faults& faults, long rssStart, long rssEnd)
{
    Say(QStringLiteral("summary (seed %1)").arg(options.seed));
    Say(QStringLiteral("  presses: %1 (sheets shown %2, saved %3, PDFs saved %4)")
            .arg(t.presses)
            .arg(t.sheetsShown)
            .arg(t.savedDone)
            .arg(t.pdfsDone));
    Say(QStringLiteral("  faults: kill %1, stop %2, mid-call %3 (mid-call with no office to hit %4)")
            .arg(faults.byKind(kKill))
            .arg(faults.byKind(kStop))
            .arg(faults.byKind(kMidCall))
            .arg(faults.midCallMissed()));
    Say(QStringLiteral("  faults during a press: %1 over %2 presses; faults that hit a press (its office at "
                       "work): %3 over %4 presses")
            .arg(t.faultsDuringPresses)
            .arg(t.pressesWithFaults)
            .arg(t.faultsThatHit)
            .arg(t.pressesHit));
    Say(QStringLiteral("  boxes of each press a fault hit: 0: %1, 1: %2, 2: %3, more: %4")
            .arg(t.boxHistogram[0])
            .arg(t.boxHistogram[1])
            .arg(t.boxHistogram[2])
            .arg(t.boxHistogram[3]));
    Say(QStringLiteral("  presses with boxes that no fault hit: %1").arg(t.pressesWithBoxesUnhit));
    for (auto it = t.boxTexts.begin(); it != t.boxTexts.end(); ++it)
        Say(QStringLiteral("    %1x %2").arg(it.value()).arg(it.key()));
    Say(QStringLiteral("  presses whose sheet lacked its own values: %1").arg(t.lackingValues));
    Say(QStringLiteral("  saves that damaged an earlier file: %1").arg(t.damagingSaves));
    Say(QStringLiteral("  program RSS: %1 KiB at start, %2 KiB at the end").arg(rssStart).arg(rssEnd));
}

// The soak itself; ends the way the program ends, by closing the main window.
int RunSoak(int argc, char** argv, const Options& options)
{
    InstallLogFormat();  // as the program's start does
    SettleTmpDir();
    QApplication app(argc, argv);
    TestEnvironment env;
    Say(QStringLiteral("root: ") + env.root());
    const QString out = env.root() + QStringLiteral("/out");
    QDir().mkpath(out);

    Faults faults(env.root(), options.seed);
    FakeDialogs dialogs;
    const WordFactoryOverride hooked(HookedFactoryOver(faults));
    MainWindow form;
    LoadPinned(form);  // never a browser from a tool
    form.ShowAtStart();
    if (OfficePool* pool = ProgramOfficePool())
        pool->waitUntilSettled(180000);
    const long rssStart = RssKiB();
    Soak soak(form, dialogs, faults, out);
    for (int n = 1; n <= options.presses; ++n) {
        soak.press(n);
        if (n % 25 == 0)
            soak.checkAllFiles();
    }
    faults.joinAll();
    soak.checkAllFiles();
    SaySummary(options, soak.tally(), faults, rssStart, RssKiB());
    form.close();  // ends the program
    Say(QStringLiteral("the program did not end"));
    return 1;
}

// --- The parent ---------------------------------------------------------------------

int CountSetAside(const QString& root)
{
    int n = 0;
    QDirIterator it(root, {QStringLiteral("*.broken-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        Say(QStringLiteral("  set aside: ") + it.next().mid(root.size() + 1));
        ++n;
    }
    return n;
}

int OfficesLeft(const QString& root)
{
    // Offices told to go can take seconds to leave a busy machine.
    for (int i = 0; i < 300; ++i) {
        if (OfficesUnder(root).isEmpty())
            return 0;
        ::usleep(100000);
    }
    const QList<OfficeProcessInfo> left = OfficesUnder(root);
    for (const OfficeProcessInfo& o : left) {
        Say(QStringLiteral("  left: pid %1 %2").arg(o.pid).arg(o.profile));
        ::kill(o.pid, SIGKILL);  // our own, found by the profile under our root
    }
    return int(left.size());
}

int Parent(pid_t child, int fd)
{
    FILE* in = ::fdopen(fd, "r");
    QString root;
    char line[8192];
    while (std::fgets(line, sizeof line, in)) {
        std::fputs(line, stdout);
        std::fflush(stdout);
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("root: ")))
            root = text.mid(6);
    }
    std::fclose(in);
    int status = 0;
    ::waitpid(child, &status, 0);
    Say(QStringLiteral("  program's exit status: %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    if (root.isEmpty())
        return 1;
    Say(QStringLiteral("  offices left after exit: %1").arg(OfficesLeft(root)));
    Say(QStringLiteral("  profiles set aside: %1").arg(CountSetAside(root)));
    QDir(root).removeRecursively();
    return 0;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options))
        return 2;
    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        return RunSoak(argc, argv, options);
    }
    ::close(fds[1]);
    return Parent(child, fds[0]);
}
