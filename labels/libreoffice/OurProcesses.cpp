#include "OurProcesses.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

QByteArray ReadProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes of this user other than this one. The owner of each /proc folder is
// a cheap first look that passes over everybody else's.
QList<qint64> OurOtherProcesses()
{
    QList<qint64> ours;
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        struct stat st;
        if (ok && pid > 1 && pid != ::getpid() &&
            ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &st) == 0 &&
            st.st_uid == uid) {
            ours.append(pid);
        }
    }
    return ours;
}

}  // namespace vennamor
