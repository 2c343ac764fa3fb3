#include "LeftOffices.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

// How long the ended offices are waited for: a killed office leaves within moments,
// also on a busy machine.
constexpr int kGoneWithinMs = 10000;

QByteArray ReadProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every uid of the process (real, effective, saved, file system) is ours.
bool RunsAsUs(qint64 pid)
{
    const QString uid = QString::number(::getuid());
    for (const QByteArray& line : ReadProcFile(pid, "status").split('\n')) {
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            for (const QByteArray& id : ids) {
                if (QString::fromLatin1(id) != uid) {
                    return false;
                }
            }
            return ids.size() == 4;
        }
    }
    return false;
}

// The start time of the process (field 22 of its stat), which tells it apart from a
// later process given the same pid; empty when it is gone or a zombie.
QByteArray StartTime(qint64 pid)
{
    const QByteArray stat = ReadProcFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return QByteArray();
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is the state (field 3), so field 22 is fields[19].
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") {
        return QByteArray();
    }
    return fields[19];
}

bool IsOfficeWith(qint64 pid, const QByteArray& userInstallation)
{
    const QByteArray comm = ReadProcFile(pid, "comm").trimmed();
    if (comm != "soffice.bin" && comm != "oosplash") {
        return false;
    }
    const QList<QByteArray> args = ReadProcFile(pid, "cmdline").split('\0');
    return args.contains(userInstallation) && RunsAsUs(pid);
}

}  // namespace

int EndLeftOffices(const QString& userInstallation)
{
    const QByteArray wanted = userInstallation.toUtf8();
    struct Ended {
        qint64 pid;
        QByteArray started;
    };
    QList<Ended> ended;
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        struct stat st;
        // The owner of the folder is a cheap first look that passes over everybody
        // else's processes.
        if (!ok || pid <= 1 || pid == ::getpid() ||
            ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &st) != 0 ||
            st.st_uid != uid || !IsOfficeWith(pid, wanted)) {
            continue;
        }
        const QByteArray started = StartTime(pid);
        if (!started.isEmpty() && ::kill(pid_t(pid), SIGKILL) == 0) {
            ended.append({pid, started});
        }
    }
    // Its single-instance pipe goes only with the process: a start before that would
    // still find it.
    QElapsedTimer waited;
    waited.start();
    for (const Ended& office : ended) {
        while (StartTime(office.pid) == office.started && waited.elapsed() < kGoneWithinMs) {
            QThread::msleep(10);
        }
    }
    return int(ended.size());
}

}  // namespace vennamor
