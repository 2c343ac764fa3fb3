#include "common/TempFolder.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString TempFolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty())
        return temp;

    // Never the root of the file system: a folder of the user's own instead.
    const QString folder = QDir::tempPath() + QStringLiteral("/vennamor-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(QStringLiteral("Cannot create the folder %1: %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        throw AppError(QStringLiteral("Cannot use the folder %1: %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw AppError(QStringLiteral("The temporary folder %1 is not a folder of its own").arg(folder));
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        throw AppError(QStringLiteral("The temporary folder %1 is not private to this user").arg(folder));
    return folder;
}

QString TempFilePath(const QString& name)
{
    return TempFolder() + QLatin1Char('/') + name;
}
