#include "ProfileLock.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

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
