#include "ProfileLock.h"

#include "FileFacts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vennamor {

namespace {

// A new profile takes about half a megabyte, and a run's documents are staged in the
// profile's own temporary folder: with less free than this, a place counts as full.
constexpr quint64 kRoomForAnOffice = quint64(16) << 20;

// A place that cannot hold profiles (read-only, full, a file where a folder belongs):
// the profiles then go elsewhere. Any other failure is a refusal of a folder that is
// not safe to use, and stands.
class Unfit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString CacheFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        cache = QDir::homePath() + QStringLiteral("/.cache");
    }
    return cache;
}

const QString kBelowCache = QStringLiteral("Karvento/Vennamor");

// Where the profiles go when the cache cannot hold them, as (folder, path below it):
// the session's runtime folder, private to the user, then the system's temporary
// folder, whose sticky bit keeps others from moving our folder there.
std::vector<std::pair<QString, QString>> FallbackPlaces()
{
    std::vector<std::pair<QString, QString>> places;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        places.emplace_back(runtime, kBelowCache);
    }
    QString temp = QDir::tempPath();
    if (temp.isEmpty()) {
        temp = QStringLiteral("/tmp");
    }
    places.emplace_back(temp, QStringLiteral("vennamor-%1-profiles").arg(::geteuid()));
    return places;
}

[[noreturn]] void Refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void Unusable(const QString& text)
{
    throw Unfit(text.toStdString());
}

QString Errno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Why nobody but us may move or replace what lies in `folder`: empty when it is ours
// and only we may change it, or it is sticky (as /tmp is).
QString WhyOthersMayChange(const QString& folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        return Errno();
    }
    if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("it is %1, not a folder").arg(KindOf(st.st_mode));
    }
    if ((st.st_mode & S_ISVTX) || (st.st_uid == ::geteuid() && !(st.st_mode & 022))) {
        return QString();
    }
    return QStringLiteral("others may change it (mode %1 of %2)").arg(Octal(st.st_mode), UserName(st.st_uid));
}

// Renames `name` in the folder open as `dirFd` to "<name>.<why>-<when>", never over
// anything that is there. The new name; empty with errno set when it failed.
QString MoveAside(int dirFd, const QString& name, const QString& why)
{
    const QString base =
        QStringLiteral("%1.%2-%3")
            .arg(name, why, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QByteArray from = QFile::encodeName(name);
    for (int n = 1; n <= 100; ++n) {
        const QString to = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        if (::renameat2(dirFd, from.constData(), dirFd, QFile::encodeName(to).constData(),
                        RENAME_NOREPLACE) == 0) {
            return to;
        }
        if (errno != EEXIST) {
            return QString();
        }
    }
    return QString();
}

// A folder to rename in, opened without following a link at its own name unless
// `mayBeLink` (the user's cache folder may well be one). -1 when it cannot be.
int OpenFolder(const QString& folder, bool mayBeLink)
{
    return ::open(QFile::encodeName(folder).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (mayBeLink ? 0 : O_NOFOLLOW));
}

// A file of ours where one of our folders belongs (left by a crash, a tool or a
// mistake) would stop every start: it is moved aside, kept, and said so. Nothing in
// a folder others may change, and nothing of anyone else's, is touched.
void MoveFileAside(const QString& parent, const QString& name, bool parentMayBeLink)
{
    const int fd = OpenFolder(parent, parentMayBeLink);
    if (fd < 0) {
        return;  // missing: made below, or the failure to make it says why
    }
    struct stat dir;
    struct stat st;
    const QString path = parent + QLatin1Char('/') + name;
    if (::fstat(fd, &dir) == 0 && dir.st_uid == ::geteuid() && !(dir.st_mode & 022) &&
        ::fstatat(fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        const QString moved = MoveAside(fd, name, QStringLiteral("not-a-folder"));
        const int error = errno;
        ::close(fd);
        if (!moved.isEmpty()) {
            TellOnStandardError(QStringLiteral("%1 was a file where the office profiles' folder belongs; "
                                               "it was moved aside as %2 and a folder made in its place.")
                                    .arg(path, parent + QLatin1Char('/') + moved));
        } else if (error != ENOENT) {  // gone already: another start of ours moved it
            Unusable(QStringLiteral("%1 is a file, not a folder, and it could not be moved aside: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        return;
    }
    ::close(fd);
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
            Unusable(QStringLiteral("Could not create the office profile folder %1: %2").arg(f, Errno()));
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
        Unusable(QStringLiteral("The office profile folder %1 cannot be had: %2").arg(root, Errno()));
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
        Unusable(QStringLiteral("The office profile folder %1 could not be made yours alone (mode %2): %3")
                     .arg(root, Octal(st.st_mode), Errno()));
    }
}

void CheckRoom(const QString& root)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(root).constData(), &fs) != 0) {
        return;  // what cannot be measured is found by the writes themselves
    }
    if (fs.f_flag & ST_RDONLY) {
        Unusable(QStringLiteral("%1 lies on a read-only file system").arg(root));
    }
    const quint64 free = quint64(fs.f_bavail) * fs.f_frsize;
    if (free < kRoomForAnOffice) {
        Unusable(QStringLiteral("%1 has only %2 kB free, and an office needs %3 MB")
                     .arg(root)
                     .arg(free / 1024)
                     .arg(kRoomForAnOffice >> 20));
    }
}

}  // namespace

void TellOnStandardError(const QString& text)
{
    std::fprintf(stderr, "Vennamor: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

ProfileLock::ProfileLock()
{
    const QString cache = CacheFolder();
    QString why;
    try {
        take(cache, kBelowCache);
        return;
    } catch (const Unfit& e) {
        why = QString::fromUtf8(e.what());
    }
    QStringList tried;
    for (const auto& [base, below] : FallbackPlaces()) {
        const QString root = base + QLatin1Char('/') + below;
        try {
            if (const QString unsafe = WhyOthersMayChange(base); !unsafe.isEmpty()) {
                Refuse(QStringLiteral("%1: %2").arg(base, unsafe));
            }
            take(base, below);
        } catch (const std::exception& e) {
            tried << QString::fromUtf8(e.what());
            continue;
        }
        // Said once a run: every office of it would say the same.
        static std::once_flag told;
        std::call_once(told, [&] {
            TellOnStandardError(QStringLiteral("The office profiles cannot be kept in the cache folder: %1. "
                                               "This run keeps them in %2 instead.")
                                    .arg(why, root));
        });
        return;
    }
    Refuse(QStringLiteral("The office profiles cannot be kept in the cache folder: %1. Nor elsewhere: %2")
               .arg(why, tried.join(QStringLiteral("; "))));
}

void ProfileLock::take(const QString& base, const QString& below)
{
    QString parent = base;
    for (const QString& name : below.split(QLatin1Char('/'))) {
        MoveFileAside(parent, name, parent == base);
        parent += QLatin1Char('/') + name;
    }
    const QString root = parent;
    MakeFolders(root);
    CheckRoot(root);
    CheckRoom(root);
    // More than enough for any number of copies one person runs at a time.
    for (int n = 1; n <= 64; ++n) {
        const QString folder = QStringLiteral("%1/profile-%2").arg(root).arg(n);
        auto lock = std::make_unique<QLockFile>(folder + QStringLiteral(".lock"));
        // Only a dead owner makes a lock stale, never its age: offices may run long.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            mFolder = folder;
            mLock = std::move(lock);
            try {
                makeTempFolder();
            } catch (const std::exception& e) {
                mLock.reset();
                mFolder.clear();
                throw Unfit(e.what());
            }
            return;
        }
        if (lock->error() == QLockFile::PermissionError || lock->error() == QLockFile::UnknownError) {
            Unusable(QStringLiteral("Could not lock the office profile %1").arg(folder));
        }
    }
    Unusable(QStringLiteral("Every office profile in %1 is in use").arg(root));
}

QString ProfileLock::setAside()
{
    struct stat st;
    if (!mSetAside.isEmpty() ||
        ::lstat(QFile::encodeName(mFolder + QStringLiteral("/user")).constData(), &st) != 0) {
        return QString();
    }
    const QFileInfo profile(mFolder);
    const int fd = OpenFolder(profile.absolutePath(), false);
    if (fd < 0) {
        return QString();
    }
    const QString moved = MoveAside(fd, profile.fileName(), QStringLiteral("broken"));
    ::close(fd);
    if (moved.isEmpty()) {
        return QString();
    }
    mSetAside = profile.absolutePath() + QLatin1Char('/') + moved;
    try {
        makeTempFolder();
    } catch (const std::exception&) {
        putBack();
        return QString();
    }
    return mSetAside;
}

void ProfileLock::putBack()
{
    if (mSetAside.isEmpty()) {
        return;
    }
    const QFileInfo profile(mFolder);
    // Only what the failed start made goes: the folder is new and its lock ours.
    QDir(mFolder).removeRecursively();
    const int fd = OpenFolder(profile.absolutePath(), false);
    if (fd >= 0) {
        ::renameat2(fd, QFile::encodeName(QFileInfo(mSetAside).fileName()).constData(), fd,
                    QFile::encodeName(profile.fileName()).constData(), RENAME_NOREPLACE);
        ::close(fd);
    }
    mSetAside.clear();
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
