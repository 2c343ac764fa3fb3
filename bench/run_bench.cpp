// The program's figures, measured the way a user meets them, offscreen:
// - start-up: from the process's start to the main window shown (the word
//   processor check included), as main() does it;
// - press to preview: "Start Creating Template" until the preview window shows the
//   page, N times (with "< Back" in between), against two bare office starts and
//   quits (`soffice --convert-to doc` of a tiny file) measured in the same run, since
//   a run starts two offices;
// - the resident memory of the program with the preview shown (the office runs in
//   processes of its own and is gone by then).
#include "app/Form1.h"
#include "app/Form1Generation.h"
#include "bench/BenchSupport.h"
#include "preview/Form2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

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

long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Nothing of the user's is touched: settings, temporary files and office
    // profiles all live in the temporary folder.
    qputenv("TEMP", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));

    Form1 form;
    form.Form_Load();
    form.ShowAtStart();
    const double startup = SecondsSinceProcessStart();
    std::printf("start-up to the main window shown: %.3f s (the office check is the most of it)\n", startup);

    form.Text1->setText(QStringLiteral("Ada Quill"));
    form.Text2->setText(QStringLiteral("9 Lantern Row"));
    form.Text3->setText(QStringLiteral("Fenwick"));
    form.Text4->setText(QStringLiteral("VT"));
    form.Text5->setText(QStringLiteral("05401"));

    const QString bareDir = dir.path() + QStringLiteral("/bare");
    QDir().mkpath(bareDir);
    if (BareRun(bareDir) < 0) {  // makes the bare office's profile, untimed
        std::fprintf(stderr, "the bare office run failed\n");
        return 1;
    }

    std::vector<double> runs, bare;
    long rss = -1;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        form.PushButton6_Click();
        Form2* preview = PreviewWindow();
        if (!preview || !preview->isVisible()) {
            std::fprintf(stderr, "the preview did not appear\n");
            return 1;
        }
        app.processEvents();  // its first activation sets the page up
        runs.push_back(t.nsecsElapsed() / 1e9);
        rss = ResidentKiB();
        preview->PushButton8_Click();
        app.processEvents();

        const double b1 = BareRun(bareDir), b2 = BareRun(bareDir);
        if (b1 < 0 || b2 < 0) {
            std::fprintf(stderr, "the bare office run failed\n");
            return 1;
        }
        bare.push_back(b1 + b2);
        std::printf("run %d: press to preview %.3f s, two bare office runs %.3f s\n", i + 1, runs.back(), bare.back());
    }
    const double mr = Median(runs), mb = Median(bare);
    std::printf("median of %d: press to preview %.3f s, two bare office runs %.3f s, ratio %.2f\n", n, mr, mb,
                mr / mb);
    std::printf("resident memory with the preview shown: %.1f MiB\n", rss / 1024.0);
    return 0;
}
