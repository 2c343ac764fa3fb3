// Our cost of starting and ending an office against the bare office doing a
// minimal job: N starts + quits of an office through the module (no spares: the
// start itself is measured), and N runs of
// `soffice --headless --convert-to doc` on a tiny file, each with a profile of its
// own in a temporary folder. Prints the median of each and their ratio.
#include "bench/BenchSupport.h"
#include "common/AppError.h"
#include "labels/OfficeModule.h"
#include "labels/WordApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vennamor {

namespace {

double OurRun()
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<WordBackend> office = CreateWordBackend();
    office->quit();
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    // Our profiles go to the temporary folder as well, not to the user's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
    try {
        // One untimed run each makes the profiles, which later runs reuse.
        if (BareRun(dir.path()) < 0) {
            std::fprintf(stderr, "the bare office run failed\n");
            return 1;
        }
        OurRun();
        std::vector<double> ours, bare;
        for (int i = 0; i < n; ++i) {
            ours.push_back(OurRun());
            const double b = BareRun(dir.path());
            if (b < 0) {
                std::fprintf(stderr, "the bare office run failed\n");
                return 1;
            }
            bare.push_back(b);
            std::printf("run %d: ours %.3f s, bare %.3f s\n", i + 1, ours.back(), bare.back());
        }
        const double mo = Median(ours), mb = Median(bare);
        std::printf("median of %d: create+quit %.3f s, bare soffice --convert-to doc %.3f s, ratio %.2f\n", n,
                    mo, mb, mo / mb);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
