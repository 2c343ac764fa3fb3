#include "ProfileLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ProfilesRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        cache = QDir::homePath() + QStringLiteral("/.cache");
    }
    return cache + QStringLiteral("/Karvento/Vennamor");
}

}  // namespace

ProfileLock::ProfileLock()
{
    const QString root = ProfilesRoot();
    if (!QDir().mkpath(root)) {
        throw std::runtime_error(
            QStringLiteral("Could not create the office profile folder %1").arg(root).toStdString());
    }
    // More than enough for any number of copies one person runs at a time.
    for (int n = 1; n <= 64; ++n) {
        const QString folder = QStringLiteral("%1/profile-%2").arg(root).arg(n);
        auto lock = std::make_unique<QLockFile>(folder + QStringLiteral(".lock"));
        // Only a dead owner makes a lock stale, never its age: offices may run long.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            mFolder = folder;
            mLock = std::move(lock);
            makeTempFolder();
            return;
        }
        if (lock->error() == QLockFile::PermissionError || lock->error() == QLockFile::UnknownError) {
            throw std::runtime_error(
                QStringLiteral("Could not lock the office profile %1").arg(folder).toStdString());
        }
    }
    throw std::runtime_error(
        QStringLiteral("Every office profile in %1 is in use").arg(root).toStdString());
}

void ProfileLock::makeTempFolder() const
{
    const auto failed = [](const QString& what, const QString& path) {
        throw std::runtime_error(QStringLiteral("Could not %1 the office's temporary folder %2: %3")
                                     .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    };
    const QByteArray profile = QFile::encodeName(mFolder);
    if (::mkdir(profile.constData(), 0700) != 0 && errno != EEXIST) {
        failed(QStringLiteral("create the folder above"), mFolder);
    }
    // What an office killed earlier left there goes; a link is removed, not followed.
    const QString temp = tempFolder();
    const QByteArray path = QFile::encodeName(temp);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (!QDir(temp).removeRecursively()) {
                failed(QStringLiteral("empty"), temp);
            }
        } else if (::unlink(path.constData()) != 0) {
            failed(QStringLiteral("replace"), temp);
        }
    }
    if (::mkdir(path.constData(), 0700) != 0) {
        failed(QStringLiteral("create"), temp);
    }
}
