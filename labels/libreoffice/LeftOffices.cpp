#include "LeftOffices.h"

#include "OfficeLog.h"
#include "OurProcesses.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

// How long the ended offices are waited for: a killed office leaves within moments,
// also on a busy machine.
constexpr int kGoneWithinMs = 10000;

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

// The fields of the process's stat from its state (field 3) on; none when it is gone
// or a zombie, whose descriptors are closed already.
QList<QByteArray> StatFields(qint64 pid)
{
    const QByteArray stat = ReadProcFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return {};
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") {
        return {};
    }
    return fields;
}

// The start time of the process (field 22 of its stat), which tells it apart from a
// later process given the same pid; empty when it is gone or a zombie.
QByteArray StartTime(qint64 pid)
{
    const QList<QByteArray> fields = StatFields(pid);
    return fields.isEmpty() ? QByteArray() : fields[19];
}

// The leader of the process's session (field 6): for an office of ours, its guard.
qint64 SessionOf(qint64 pid)
{
    const QList<QByteArray> fields = StatFields(pid);
    return fields.isEmpty() ? 0 : fields[3].toLongLong();
}

bool IsOffice(qint64 pid)
{
    const QByteArray comm = ReadProcFile(pid, "comm").trimmed();
    return comm == "soffice.bin" || comm == "oosplash";
}

bool IsOfficeWith(qint64 pid, const QByteArray& userInstallation)
{
    return IsOffice(pid) && ReadProcFile(pid, "cmdline").split('\0').contains(userInstallation) &&
           RunsAsUs(pid);
}

bool SameFolder(const QString& path, const struct stat& folder)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev == folder.st_dev &&
           st.st_ino == folder.st_ino;
}

// Whether the process was started with the profile `folder` (device and inode): its
// -env:UserInstallation argument names that folder. A process that only has the
// office's command name is none of ours: the user may run anything under any name.
bool StartedWithProfile(qint64 pid, const struct stat& folder)
{
    const QByteArray prefix = "-env:UserInstallation=";
    for (const QByteArray& argument : ReadProcFile(pid, "cmdline").split('\0')) {
        if (!argument.startsWith(prefix))
            continue;
        const QUrl url(QString::fromUtf8(argument.mid(prefix.size())));
        if (url.isLocalFile() && SameFolder(url.toLocalFile(), folder))
            return true;
    }
    return false;
}

// Whether the process has the folder (device and inode of `folder`) open.
bool Holds(qint64 pid, const struct stat& folder)
{
    const QByteArray fds = QByteArray("/proc/") + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(fds.constData());
    if (!dir) {
        return false;
    }
    bool holds = false;
    while (const struct dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && st.st_dev == folder.st_dev &&
            st.st_ino == folder.st_ino) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

// Kills `pids` and waits until they are gone. Gives how many were killed.
int EndAndAwait(const QList<qint64>& pids)
{
    struct Ended {
        qint64 pid;
        QByteArray started;
    };
    QList<Ended> ended;
    for (const qint64 pid : pids) {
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

}  // namespace

int EndLeftOffices(const QString& userInstallation)
{
    const QByteArray wanted = userInstallation.toUtf8();
    QList<qint64> left;
    for (const qint64 pid : OurOtherProcesses()) {
        if (IsOfficeWith(pid, wanted)) {
            left.append(pid);
        }
    }
    return EndAndAwait(left);
}

int EndLeftOfficesHolding(int folderFd)
{
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0) {
        return 0;
    }
    QList<qint64> left;
    for (const qint64 pid : OurOtherProcesses()) {
        if (!IsOffice(pid) || !Holds(pid, folder) || !RunsAsUs(pid) || !StartedWithProfile(pid, folder)) {
            continue;
        }
        // The guard leads the office's session and keeps the folder open as long as
        // it lives: an office of a live guard is not left.
        const qint64 guard = SessionOf(pid);
        if (guard > 1 && guard != pid && !StartTime(guard).isEmpty() && Holds(guard, folder)) {
            continue;
        }
        left.append(pid);
    }
    return EndAndAwait(left);
}

void TellLeftOfficeEnded(const QString& folder)
{
    TellOnStandardError(QStringLiteral("An office left running by a copy of the program that was "
                                       "killed still used the profile %1; it was ended.")
                            .arg(folder));
}

}  // namespace vennamor
