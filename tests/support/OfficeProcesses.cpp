#include "support/OfficeProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <csignal>

QList<OfficeProcessInfo> OfficesUnder(const QString& root)
{
    // The backend passes the profile as a file URL, so the root appears escaped.
    const QByteArray encodedRoot = root.toUtf8().toPercentEncoding("/");
    QList<OfficeProcessInfo> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || !args[0].endsWith("soffice.bin"))
            continue;
        for (const QByteArray& a : args) {
            if (a.startsWith("-env:UserInstallation=") && a.contains(encodedRoot))
                found.append({pid, QString::fromUtf8(a)});
        }
    }
    return found;
}

bool OfficeCountBecomes(const QString& root, int expected, int ms)
{
    QElapsedTimer t;
    t.start();
    while (OfficesUnder(root).size() != expected) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

pid_t KillNewOffice(const QString& root, const QList<OfficeProcessInfo>& before)
{
    pid_t victim = 0;
    for (const OfficeProcessInfo& o : OfficesUnder(root)) {
        bool old = false;
        for (const OfficeProcessInfo& b : before)
            old = old || b.pid == o.pid;
        if (!old)
            victim = o.pid;
    }
    if (victim == 0 || ::kill(victim, SIGKILL) != 0)
        return 0;
    // Gone from the list once it is dead (a zombie has no command line).
    QElapsedTimer t;
    t.start();
    for (;;) {
        bool alive = false;
        for (const OfficeProcessInfo& o : OfficesUnder(root))
            alive = alive || o.pid == victim;
        if (!alive || t.elapsed() > 10000)
            break;
        QThread::msleep(20);
    }
    return victim;
}
