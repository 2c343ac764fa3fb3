#include "ProfileLock.h"

#include "FileFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

QString ProfilesRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        cache = QDir::homePath() + QStringLiteral("/.cache");
    }
    return cache + QStringLiteral("/Karvento/Vennamor");
}

[[noreturn]] void Refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString Errno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes what is missing of `folder` and of the folders above it, each 0700 whatever
// the umask; folders that were there already are left as they are.
void MakeFolders(const QString& folder)
{
    QStringList missing;
    struct stat st;
    for (QString at = QDir::cleanPath(folder);; at = QFileInfo(at).absolutePath()) {
        if (::lstat(QFile::encodeName(at).constData(), &st) == 0 || errno != ENOENT) {
            break;
        }
        missing.prepend(at);
        if (at == QFileInfo(at).absolutePath()) {
            break;
        }
    }
    for (const QString& f : missing) {
        const QByteArray path = QFile::encodeName(f);
        if (::mkdir(path.constData(), 0700) == 0) {
            ::chmod(path.constData(), 0700);
        } else if (errno != EEXIST) {
            Refuse(QStringLiteral("Could not create the office profile folder %1: %2").arg(f, Errno()));
        }
    }
}

// The profiles are used only from a real folder of ours that nobody else may change:
// anyone who could would put a profile of their own in place of ours. A folder of
// ours that others may only read (as older versions made it) is made 0700.
void CheckRoot(const QString& root)
{
    const auto refuse = [&](const QString& why) {
        Refuse(QStringLiteral("The office profile folder %1 cannot be used: %2. Remove it, or make it a "
                              "folder of your own that only you may use, and start again")
                   .arg(root, why));
    };
    const QByteArray path = QFile::encodeName(root);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        refuse(Errno());
    }
    if (!S_ISDIR(st.st_mode)) {
        refuse(QStringLiteral("it is %1, not a folder").arg(KindOf(st.st_mode)));
    }
    if (st.st_uid != ::geteuid()) {
        refuse(QStringLiteral("it belongs to %1").arg(UserName(st.st_uid)));
    }
    if (st.st_mode & 022) {
        refuse(QStringLiteral("other users may change it (mode %1)").arg(Octal(st.st_mode)));
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        refuse(
            QStringLiteral("it could not be made yours alone (mode %1): %2").arg(Octal(st.st_mode), Errno()));
    }
}

}  // namespace

ProfileLock::ProfileLock()
{
    const QString root = ProfilesRoot();
    MakeFolders(root);
    CheckRoot(root);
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
    throw std::runtime_error(QStringLiteral("Every office profile in %1 is in use").arg(root).toStdString());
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

}  // namespace vennamor
