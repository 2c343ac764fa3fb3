#include "OfficeMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace vennamor {

namespace {

// The memory a process holds for itself alone (the private lines of its
// smaps_rollup), in KiB; -1 when it cannot be read. Unlike its proportional share,
// this does not move with how many other offices share the libraries.
long PrivateKiB(const QString& pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    long total = -1;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            total =
                std::max(total, 0L) + line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

}  // namespace

long OfficeMemoryKiB(const QByteArray& mark)
{
    if (mark.isEmpty())
        return -1;
    long total = -1;
    const QString uid = QString::number(::getuid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() <= 0)
            continue;
        // Another user's process with the same words is none of ours.
        const QFileInfo entry(QStringLiteral("/proc/") + pid);
        if (QString::number(entry.ownerId()) != uid)
            continue;
        QFile cmdline(entry.filePath() + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(mark))
            continue;
        const long own = PrivateKiB(pid);
        if (own >= 0)
            total = std::max(total, 0L) + own;
    }
    return total;
}

}  // namespace vennamor
