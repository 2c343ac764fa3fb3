#pragma once

// What both benchmarks share: medians and the bare office doing a minimal job.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <vector>

namespace vennamor {

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline QString Office()
{
    const QString fromEnv = qEnvironmentVariable("VENNAMOR_SOFFICE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return onPath.isEmpty() ? QStringLiteral("/usr/lib/libreoffice/program/soffice") : onPath;
}

// One bare office start and quit: `soffice --headless --convert-to doc` of the tiny
// file dir/tiny.txt, with a profile of its own in `dir`. Seconds, or a negative
// value when it failed.
inline double BareRun(const QString& dir)
{
    QFile tiny(dir + QStringLiteral("/tiny.txt"));
    if (!tiny.exists() && (!tiny.open(QIODevice::WriteOnly) || tiny.write("Vennamor\n") < 0))
        return -1;
    tiny.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(Office(),
            {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/bare-profile"),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
             QStringLiteral("doc"), QStringLiteral("--outdir"), dir, dir + QStringLiteral("/tiny.txt")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0 || !QFile::exists(dir + QStringLiteral("/tiny.doc")))
        return -1;
    const double s = t.nsecsElapsed() / 1e9;
    QFile::remove(dir + QStringLiteral("/tiny.doc"));
    return s;
}

}  // namespace vennamor
