// The program's figures, measured the way a user meets them, offscreen:
// - start-up: from the process's start to the main window shown (the word
//   processor check included), as main() does it, in child processes: the first
//   start (it makes the office profiles) and the median of N later ones, against one
//   bare office run (`soffice --convert-to doc` of a tiny file, its profile made
//   beforehand) measured in the same run;
// - press to preview: "Start Creating Template" until the preview window shows the
//   page, N times, once with the spare offices ready (waited for before the press),
//   once pressed again at once after "< Back" and once pressed again one second
//   after "< Back", each against one bare office run;
// - the spare offices' memory while the main window waits (the sum of their
//   proportional and of their resident sizes), before the first press and after the
//   last run, and the resident memory of the program itself with the preview shown.
// - the lines' fitting: its office time in a press of values that fit (in the
//   members' line) and in N presses of a name and an address too long for a label.
// - the press figures once more at a pixel ratio of 2 (a child with QT_SCALE_FACTOR=2),
//   unless QT_SCALE_FACTOR is set for the whole run.
// VENNAMOR_SPARE_OFFICES=0 gives the figures without spares.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "bench/BenchSupport.h"
#include "labels/OfficeModule.h"
#include "labels/OfficePool.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "tests/support/ForwardingBackend.h"
#include "tests/support/PinnedStart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace vennamor {

namespace {

// Seconds since this process started, from the kernel's own record.
double SecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = stat.readAll();
    // Field 22 (start time in clock ticks); the command name before it may hold blanks.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    return now - startTicks / double(sysconf(_SC_CLK_TCK));
}

// One "Name:   <n> kB" field of a /proc file; -1 when it is not there.
long KiBField(const QString& file, const char* name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The sum of the proportional and of the resident sizes of the office processes
// (oosplash and soffice.bin) whose profile lies under `root`.
std::pair<long, long> OfficeMemoryKiB(const QString& root)
{
    long pss = 0, rss = 0;
    const QByteArray profile = QByteArrayLiteral("-env:UserInstallation=file://") + QFile::encodeName(root);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        const bool office =
            !args.isEmpty() && (args[0].endsWith("soffice.bin") || args[0].endsWith("oosplash"));
        if (!office || !std::any_of(args.begin(), args.end(),
                                    [&](const QByteArray& a) { return a.startsWith(profile); }))
            continue;
        pss += std::max(0L, KiBField(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:"));
        rss += std::max(0L, KiBField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:"));
    }
    return {pss, rss};
}

// Where a press's office time goes: every call of the offices the program takes,
// timed and summed per member over one press.
std::map<QString, double> gCallSeconds;

class TimedBackend : public ForwardingBackend {
public:
    TimedBackend(std::unique_ptr<WordBackend> office, OfficePool* pool)
        : ForwardingBackend(std::move(office)), mPool(pool)
    {}

    // The office goes back to the pool as the program's own would, unwrapped, so
    // that the pool knows it again.
    void quit() override
    {
        if (mPool)
            mPool->giveBackUsed(release());
        else
            ForwardingBackend::quit();
    }

protected:
    void around(const char* member, const std::function<void()>& call) override
    {
        // With spares an office quits on the pool's own thread, after the press.
        if (qstrcmp(member, "quit") == 0) {
            call();
            return;
        }
        QElapsedTimer t;
        t.start();
        call();
        gCallSeconds[QString::fromLatin1(member)] += t.nsecsElapsed() / 1e9;
    }

private:
    OfficePool* const mPool;
};

long ResidentKiB()
{
    return KiBField(QStringLiteral("/proc/self/status"), "VmRSS:");
}

// One start of the program in a process of its own, as a user starts it: prints
// the seconds from the process's start to the main window shown, then ends.
int StartUpOnly()
{
    MainWindow form;
    LoadPinned(form);
    form.ShowAtStart();
    std::printf("%.3f\n", SecondsSinceProcessStart());
    std::fflush(stdout);
    if (OfficePool* pool = ProgramOfficePool())
        pool->shutdown();
    return 0;
}

// The start-up figure of one start in a child process with the environment of this
// one; negative when it failed.
double ChildStartUp()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-up")});
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double s = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

// Start-up as a user meets it: the first start ever makes the office profiles;
// every later one finds them, as the bare office run finds its own. The median of
// `n` later starts, or a negative figure when a start failed.
double MeasureStartUp(int n)
{
    const double firstStart = ChildStartUp();
    std::vector<double> starts;
    for (int i = 0; i < n; ++i)
        starts.push_back(ChildStartUp());
    if (firstStart < 0 || *std::min_element(starts.begin(), starts.end()) < 0) {
        std::fprintf(stderr, "a start of the program failed\n");
        return -1;
    }
    const double startup = Median(starts);
    std::printf("start-up to the main window shown: the first start %.3f s (it makes the office profiles), "
                "median of %d later starts %.3f s\n",
                firstStart, n, startup);
    return startup;
}

void FillIn(MainWindow& form)
{
    form.nameBox()->setText(QStringLiteral("Ada Quill"));
    form.addressBox()->setText(QStringLiteral("9 Lantern Row"));
    form.cityBox()->setText(QStringLiteral("Fenwick"));
    form.stateBox()->setText(QStringLiteral("VT"));
    form.zipBox()->setText(QStringLiteral("05401"));
}

void WaitForSpares(OfficePool* pool)
{
    if (pool && !pool->waitUntilSettled(120000))
        std::fprintf(stderr, "the spare offices did not get ready\n");
}

// The press figures of all runs, each run's seconds in order.
struct PressFigures {
    std::vector<double> ready, again, afterSecond, bare;
    std::map<QString, std::vector<double>> calls;  // office seconds per member, with the spares ready
    long rssKiB = -1;                              // the program with the preview shown
    qreal pixelRatio = 1.0;                        // of the screen the preview shows the page on
};

// "Start Creating Template" until the preview shows the page; negative when it did
// not show.
double Press(MainWindow& form)
{
    QElapsedTimer t;
    t.start();
    form.startSheet();
    PreviewWindow* preview = PreviewWindowOf();
    if (!preview || !preview->isVisible())
        return -1;
    QCoreApplication::processEvents();  // its first activation sets the page up
    return t.nsecsElapsed() / 1e9;
}

void Back()
{
    PreviewWindowOf()->goBack();
    QCoreApplication::processEvents();
}

// The window waits `ms` as it would for a user, painting.
void Idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One run: a press with the spares ready, one at once after "< Back", one a second
// after "< Back", one bare office run. False when a press or the bare run failed.
bool MeasureOneRun(MainWindow& form, OfficePool* pool, const QString& bareDir, PressFigures& figures)
{
    WaitForSpares(pool);
    gCallSeconds.clear();
    figures.ready.push_back(Press(form));
    for (const auto& [member, seconds] : gCallSeconds)
        figures.calls[member].push_back(seconds);
    figures.rssKiB = ResidentKiB();
    figures.pixelRatio = PreviewWindowOf()->devicePixelRatioF();
    Back();
    figures.again.push_back(Press(form));  // at once: whatever the pool does after a run is under way
    Back();
    Idle(1000);
    figures.afterSecond.push_back(Press(form));
    Back();
    WaitForSpares(pool);  // the bare run competes with no start of ours
    figures.bare.push_back(BareRun(bareDir));
    return figures.ready.back() >= 0 && figures.again.back() >= 0 && figures.afterSecond.back() >= 0 &&
           figures.bare.back() >= 0;
}

// The program's own factory, with each office's calls timed (the time taken to get
// the office counted as "take").
WordFactory TimedFactory(OfficePool* pool)
{
    return [pool] {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<WordBackend> office = pool ? pool->take() : CreateWordBackend();
        gCallSeconds[QStringLiteral("take")] += t.nsecsElapsed() / 1e9;
        return std::make_unique<WordApplication>(std::make_unique<TimedBackend>(std::move(office), pool));
    };
}

void PrintSummary(int n, int spares, double startup, const PressFigures& f, std::pair<long, long> spareKiB,
                  std::pair<long, long> afterKiB)
{
    const double mr = Median(f.ready), ma = Median(f.again), ms = Median(f.afterSecond), mb = Median(f.bare);
    std::printf("spare offices: %d\n", spares);
    std::printf("the page's pixel ratio: %.2f\n", f.pixelRatio);
    std::printf("median of %d: one bare office run %.3f s\n", n, mb);
    if (startup >= 0)
        std::printf("start-up %.3f s (median of later starts), against one bare office run %.2f\n", startup,
                    startup / mb);
    std::printf("press to preview with the spares ready %.3f s, against one bare office run %.2f\n", mr,
                mr / mb);
    std::printf("pressed again at once after < Back %.3f s, against one bare office run %.2f\n", ma, ma / mb);
    std::printf("pressed again one second after < Back %.3f s, against one bare office run %.2f\n", ms,
                ms / mb);
    std::printf(
        "where a press with the spares ready spends its office time (median seconds, summed per member):");
    for (const auto& [member, seconds] : f.calls)
        std::printf(" %s %.3f", qPrintable(member), Median(seconds));
    std::printf("\n");
    std::printf("spare offices' memory while the main window waits: PSS %.1f MiB, RSS %.1f MiB before the "
                "first press; PSS %.1f MiB, RSS %.1f MiB after the last run\n",
                spareKiB.first / 1024.0, spareKiB.second / 1024.0, afterKiB.first / 1024.0,
                afterKiB.second / 1024.0);
    std::printf("resident memory of the program with the preview shown: %.1f MiB\n", f.rssKiB / 1024.0);
}

// `n` presses with the spares ready of a name and an address too long for their
// lines, which the run sets smaller: the press and the fitting's own office time.
// False when a press failed.
bool MeasureLongValues(MainWindow& form, OfficePool* pool, int n)
{
    form.nameBox()->setText(QStringLiteral("Dr. Alexandra Montgomery-Fitzgerald"));
    form.addressBox()->setText(QStringLiteral("12345 North Martin Luther King Jr Boulevard, Apt 12B"));
    std::vector<double> presses, fitting;
    for (int i = 0; i < n; ++i) {
        WaitForSpares(pool);
        gCallSeconds.clear();
        presses.push_back(Press(form));
        fitting.push_back(gCallSeconds[QStringLiteral("fitLabelLines")]);
        if (presses.back() < 0)
            return false;
        Back();
    }
    std::printf("a name and an address too long for a label (median of %d): press to preview %.3f s, "
                "the lines' fitting %.3f s\n",
                n, Median(presses), Median(fitting));
    FillIn(form);
    return true;
}

// The press figures, `n` runs, after the start-up ones (none when `startup` is
// negative), and those of long values when `longValues`; the process exit code.
int MeasurePresses(int n, double startup, const QString& folder, bool longValues)
{
    MainWindow form;
    LoadPinned(form);
    form.ShowAtStart();
    FillIn(form);

    const QString bareDir = folder + QStringLiteral("/bare");
    QDir().mkpath(bareDir);
    if (BareRun(bareDir) < 0) {  // makes the bare office's profile, untimed
        std::fprintf(stderr, "the bare office run failed\n");
        return 1;
    }
    OfficePool* pool = ProgramOfficePool();
    WaitForSpares(pool);
    const std::pair<long, long> spareKiB = OfficeMemoryKiB(folder + QStringLiteral("/cache"));

    const WordFactoryOverride timing(TimedFactory(pool));
    PressFigures figures;
    for (int i = 0; i < n; ++i) {
        if (!MeasureOneRun(form, pool, bareDir, figures)) {
            std::fprintf(stderr, "the preview did not appear, or the bare office run failed\n");
            return 1;
        }
        std::printf("run %d: press to preview %.3f s with the spares ready, %.3f s pressed again at once, "
                    "%.3f s one second after, one bare office run %.3f s\n",
                    i + 1, figures.ready.back(), figures.again.back(), figures.afterSecond.back(),
                    figures.bare.back());
    }
    WaitForSpares(pool);
    Idle(2000);  // offices retired meanwhile have ended
    const std::pair<long, long> afterKiB = OfficeMemoryKiB(folder + QStringLiteral("/cache"));
    PrintSummary(n, pool ? pool->size() : 0, startup, figures, spareKiB, afterKiB);
    if (longValues && !MeasureLongValues(form, pool, n)) {
        std::fprintf(stderr, "the preview did not appear\n");
        return 1;
    }
    // The spares end before their profiles' folder goes.
    if (pool)
        pool->shutdown();
    return 0;
}

// The press figures again in a child on a screen of two device pixels to each
// logical one (the scale is set before its application starts), each of its lines
// said to be at that ratio. False when the child failed.
bool MeasureAtRatioTwo(int n)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--presses"), QString::number(n)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            std::printf("at pixel ratio 2: %s\n", line.constData());
    return true;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--start-up") == 0)
        return StartUpOnly();
    const bool pressesOnly = argc > 2 && qstrcmp(argv[1], "--presses") == 0;
    const int n = argc > 1 ? std::max(1, std::atoi(argv[pressesOnly ? 2 : 1])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Nothing of the user's is touched: settings, temporary files and office
    // profiles all live in the temporary folder.
    qputenv("TEMP", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));

    if (pressesOnly)
        return MeasurePresses(n, -1, dir.path(), false);
    const double startup = MeasureStartUp(n);
    if (startup < 0)
        return 1;
    if (const int failed = MeasurePresses(n, startup, dir.path(), true))
        return failed;
    // Unless this run is on such a screen already.
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR") && !MeasureAtRatioTwo(n)) {
        std::fprintf(stderr, "the presses at pixel ratio 2 failed\n");
        return 1;
    }
    return 0;
}
