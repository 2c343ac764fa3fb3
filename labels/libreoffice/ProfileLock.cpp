#include "ProfileLock.h"

#include "Fail.h"
#include "FileFacts.h"
#include "LeftOffices.h"
#include "OfficeLog.h"
#include "SafeFolder.h"

#include "common/posix/FileKind.h"
#include "common/posix/SystemReason.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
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

[[noreturn]] void Unusable(const QString& text)
{
    throw Unfit(text.toStdString());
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

// How many profiles set aside are kept: enough to look into the last failures,
// while offices killed over months do not fill the user's cache.
constexpr int kKeptSetAside = 3;

// The profiles set aside in the folder open as `dirFd`, newest first: their names
// carry when ("profile-1-<key>.broken-20261218-213000", a "-2" after it when two
// came in one second; older versions' "profile-1.broken-...").
QStringList SetAsideNewestFirst(int dirFd)
{
    static const QRegularExpression name(
        QStringLiteral("^profile-\\d+(-[0-9a-f]+)?\\.broken-(\\d{8}-\\d{6})(-(\\d+))?$"));
    struct Found {
        QString name;
        QString when;
        int n;
    };
    std::vector<Found> found;
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    ::rewinddir(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        const QRegularExpressionMatch m = name.match(entryName);
        if (m.hasMatch())
            found.push_back({entryName, m.captured(2), m.captured(4).isEmpty() ? 1 : m.captured(4).toInt()});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.when != b.when ? a.when > b.when : a.n > b.n; });
    QStringList names;
    for (const Found& f : found)
        names << f.name;
    return names;
}

// Removes the profiles set aside in `folder` (open as `dirFd`) beyond the newest
// few. One that an office still holds (its flock is taken) is in use and stays, as
// does anything that is not a folder of ours.
void RemoveOldSetAside(int dirFd, const QString& folder)
{
    const QStringList names = SetAsideNewestFirst(dirFd);
    for (int i = kKeptSetAside; i < names.size(); ++i) {
        const QByteArray native = QFile::encodeName(names[i]);
        const posix::UniqueFd fd(
            ::openat(dirFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        QDir(folder + QLatin1Char('/') + names[i]).removeRecursively();
    }
}

// A folder to rename in, opened without following a link at its own name. -1 when it
// cannot be.
int OpenFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// A file of ours where one of our folders belongs (left by a crash, a tool or a
// mistake) would stop every start: it is moved aside, kept, and said so. Nothing in
// a folder others may change, and nothing of anyone else's, is touched.
void MoveFileAside(const SafeFolder& parent, const QString& name)
{
    struct stat st;
    if (!parent.isOursAlone() ||
        ::fstatat(parent.fd(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return;  // missing: made below; anything else: the checks below say why it cannot be used
    }
    const QString moved = MoveAside(parent.fd(), name, QStringLiteral("not-a-folder"));
    if (!moved.isEmpty()) {
        TellOnStandardError(QStringLiteral("%1 was a file where the office profiles' folder belongs; "
                                           "it was moved aside as %2 and a folder made in its place.")
                                .arg(parent.pathOf(name), parent.pathOf(moved)));
    } else if (errno != ENOENT) {  // gone already: another start of ours moved it
        Unusable(QStringLiteral("%1 is a file, not a folder, and it could not be moved aside: %2")
                     .arg(parent.pathOf(name), posix::SystemReason(errno)));
    }
}

// The folder at `path`, reached as SafeFolder does; a folder that cannot be had, or
// that others could swap, is a place that cannot hold profiles.
SafeFolder Reach(const QString& path, bool makeMissing)
{
    try {
        return SafeFolder::Reach(path, makeMissing);
    } catch (const std::runtime_error& e) {
        throw Unfit(e.what());
    }
}

// The profiles are used only from a real folder of ours that nobody else may change:
// anyone who could would put a profile of their own in place of ours. A folder of
// ours that others may only read (as older versions made it) is made 0700. Made
// (0700) when missing, in `parent` by descriptor. Gives the folder's path.
QString CheckRoot(const SafeFolder& parent, const QString& name)
{
    const QString root = parent.pathOf(name);
    const auto refuse = [&](const QString& why) {
        Fail(QStringLiteral("The office profile folder %1 cannot be used: %2. Remove it, or make it a "
                            "folder of your own that only you may use, and start again")
                 .arg(root, why));
    };
    const auto unusable = [&](const QString& what, int error) {
        Unusable(what.arg(root, posix::SystemReason(error)));
    };
    const QString cannotBeHad = QStringLiteral("The office profile folder %1 cannot be had: %2");
    const QByteArray native = QFile::encodeName(name);
    struct stat st;
    if (::fstatat(parent.fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            unusable(cannotBeHad, errno);
        }
        if (::mkdirat(parent.fd(), native.constData(), 0700) != 0 && errno != EEXIST) {
            unusable(QStringLiteral("Could not create the office profile folder %1: %2"), errno);
        }
        if (::fstatat(parent.fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            unusable(cannotBeHad, errno);
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        refuse(QStringLiteral("it is %1, not a folder").arg(posix::FileKind(st.st_mode)));
    }
    // What is checked is the folder now open, whatever stood at the name before.
    const int fd = ::openat(parent.fd(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unusable(cannotBeHad, errno);
    }
    const bool opened = ::fstat(fd, &st) == 0;
    const int statError = errno;
    const bool ours = opened && st.st_uid == ::geteuid();
    const bool closed = opened && !(st.st_mode & 022);
    const bool private0700 = opened && (st.st_mode & 07777) == 0700;
    const bool madePrivate = ours && closed && (private0700 || ::fchmod(fd, 0700) == 0);
    const int chmodError = errno;
    ::close(fd);
    if (!opened) {
        unusable(cannotBeHad, statError);
    }
    if (!ours) {
        refuse(QStringLiteral("it belongs to %1").arg(UserName(st.st_uid)));
    }
    if (!closed) {
        refuse(QStringLiteral("other users may change it (mode %1)").arg(posix::Octal(st.st_mode)));
    }
    if (!madePrivate) {
        Unusable(QStringLiteral("The office profile folder %1 could not be made yours alone (mode %2): %3")
                     .arg(root, posix::Octal(st.st_mode), posix::SystemReason(chmodError)));
    }
    return root;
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

ProfileLock::ProfileLock(Refusal refusal) : mRefusal(std::move(refusal))
{
    const QString cache = CacheFolder();
    QString why;
    try {
        take(cache, kBelowCache, true);
        return;
    } catch (const Unfit& e) {
        why = QString::fromUtf8(e.what());
    }
    QStringList tried;
    for (const auto& [base, below] : FallbackPlaces()) {
        try {
            take(base, below, false);
        } catch (const std::exception& e) {
            tried << QString::fromUtf8(e.what());
            continue;
        }
        // Said once a run: every office of it would say the same.
        static std::once_flag told;
        std::call_once(told, [&] {
            TellOnStandardError(QStringLiteral("The office profiles cannot be kept in the cache folder: %1. "
                                               "This run keeps them in %2 instead.")
                                    .arg(why, QFileInfo(mFolder).absolutePath()));
        });
        return;
    }
    Fail(QStringLiteral("The office profiles cannot be kept in the cache folder: %1. Nor elsewhere: %2")
             .arg(why, tried.join(QStringLiteral("; "))));
}

namespace {

// How long a profile whose folder is held by the offices of a copy that has ended is
// waited for: their guard wakes and ends them within moments, also on a busy
// machine, and left offices are ended at once.
constexpr int kEndingWithinMs = 10000;
// How often the folder's holders are looked at again meanwhile: a guard killed in
// the wait leaves its offices to us.
constexpr int kLookAgainMs = 500;

[[noreturn]] void CannotLock(const QString& folder)
{
    const int error = errno;
    Unusable(
        QStringLiteral("Could not lock the office profile %1: %2").arg(folder, posix::SystemReason(error)));
}

// Waits for the flock of `fd` while the offices that hold the folder end, and ends
// those that nothing of ours will end. True once the flock is ours.
bool AwaitHolders(int fd, const QString& folder)
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (qint64 lookedAt = -kLookAgainMs;; QThread::msleep(20)) {
        if (waited.elapsed() - lookedAt >= kLookAgainMs) {
            lookedAt = waited.elapsed();
            if (EndLeftOfficesHolding(fd) > 0 && !std::exchange(told, true))
                TellLeftOfficeEnded(folder);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            CannotLock(folder);
        if (waited.elapsed() >= kEndingWithinMs)
            return false;
    }
}

// The profile's folder, open and flocked; closed when others still hold its flock.
posix::UniqueFd HoldFolder(const QString& folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        CannotLock(folder);
    posix::UniqueFd fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        CannotLock(folder);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            CannotLock(folder);
        if (!AwaitHolders(fd.get(), folder))
            fd.reset();
    }
    return fd;
}

// The random part of a profile folder's name.
QString NewKey()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// A folder of ours (not a link) at `path`.
bool IsOurFolder(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// The folder of profile `n` in `root`, whose lock is ours: the one named
// "profile-N-<key>" there, else an older version's "profile-N" under such a name
// (when no office holds it: one that still runs uses it by its old name), else a
// new one. The root is ours alone, so nobody else can list it for the key.
QString NamedFolder(const QString& root, int n)
{
    const QString prefix = QStringLiteral("profile-%1-").arg(n);
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{16}$"));
    const QStringList names = QDir(root).entryList({prefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (key.match(name.mid(prefix.size())).hasMatch() && IsOurFolder(root + QLatin1Char('/') + name))
            return root + QLatin1Char('/') + name;
    }
    const QString named = root + QLatin1Char('/') + prefix + NewKey();
    const QString old = QStringLiteral("%1/profile-%2").arg(root).arg(n);
    const QByteArray oldNative = QFile::encodeName(old);
    const posix::UniqueFd oldFd(
        ::open(oldNative.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (oldFd.isOpen() && ::fstat(oldFd.get(), &st) == 0 && st.st_uid == ::geteuid() &&
        ::flock(oldFd.get(), LOCK_EX | LOCK_NB) == 0 && ::fchmod(oldFd.get(), 0700) == 0 &&
        ::renameat2(AT_FDCWD, oldNative.constData(), AT_FDCWD, QFile::encodeName(named).constData(),
                    RENAME_NOREPLACE) != 0)
        TellOnStandardError(QStringLiteral("The office profile %1 could not be renamed to %2: %3")
                                .arg(old, named, posix::SystemReason(errno)));
    return named;  // reused, or else made by HoldFolder
}

void TellPassedOver(const QString& folder, const QString& why)
{
    // Said once a run for each profile: every office of the run would meet it.
    static std::mutex told;
    static QStringList folders;
    const std::lock_guard<std::mutex> guard(told);
    if (folders.contains(folder))
        return;
    folders << folder;
    TellOnStandardError(
        QStringLiteral("%1; the office profile %2 was passed over for the next.").arg(why, folder));
}

}  // namespace

void ProfileLock::take(const QString& base, const QString& below, bool makeBase)
{
    // Each folder is reached anew from "/", so that a file moved aside is seen gone.
    const QStringList names = below.split(QLatin1Char('/'));
    SafeFolder at = Reach(base, makeBase);
    for (int i = 0;; ++i) {
        MoveFileAside(at, names[i]);
        if (i + 1 == names.size()) {
            break;
        }
        at = Reach(at.pathOf(names[i]), true);
    }
    const QString root = CheckRoot(at, names.last());
    CheckRoom(root);
    // More than enough for any number of copies one person runs at a time.
    for (int n = 1; n <= 64; ++n) {
        if (takeNumber(root, n))
            return;
    }
    Unusable(QStringLiteral("Every office profile in %1 is in use").arg(root));
}

bool ProfileLock::takeNumber(const QString& root, int n)
{
    auto lock = std::make_unique<QLockFile>(QStringLiteral("%1/profile-%2.lock").arg(root).arg(n));
    // Only a dead owner makes a lock stale, never its age: offices may run long.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::PermissionError || lock->error() == QLockFile::UnknownError)
            Unusable(QStringLiteral("Could not lock the office profile %1/profile-%2").arg(root).arg(n));
        return false;
    }
    mLock = std::move(lock);
    try {
        mFolder = NamedFolder(root, n);
        mHold = HoldFolder(mFolder);
        if (mHold.isOpen()) {
            const QString refused = mRefusal ? mRefusal(mFolder) : QString();
            if (refused.isEmpty()) {
                makeTempFolder();
                return true;
            }
            TellPassedOver(mFolder, refused);
        }
    } catch (const std::exception& e) {
        mHold.reset();
        mLock.reset();
        mFolder.clear();
        throw Unfit(e.what());
    }
    // Still in use by an office that is not ours to end, or refused.
    mHold.reset();
    mLock.reset();
    mFolder.clear();
    return false;
}

QString ProfileLock::setAside()
{
    struct stat st;
    if (!mSetAside.isEmpty() ||
        ::lstat(QFile::encodeName(mFolder + QStringLiteral("/user")).constData(), &st) != 0) {
        return QString();
    }
    const QFileInfo profile(mFolder);
    const int fd = OpenFolder(profile.absolutePath());
    if (fd < 0) {
        return QString();
    }
    const QString moved = MoveAside(fd, profile.fileName(), QStringLiteral("broken"));
    if (moved.isEmpty()) {
        ::close(fd);
        return QString();
    }
    mSetAside = profile.absolutePath() + QLatin1Char('/') + moved;
    try {
        makeTempFolder();
        // The next office keeps the new folder, not the one set aside, until it has gone.
        mSetAsideHold = std::exchange(mHold, HoldFolder(mFolder));
    } catch (const std::exception&) {
        ::close(fd);
        putBack();
        return QString();
    }
    RemoveOldSetAside(fd, profile.absolutePath());
    ::close(fd);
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
    const int fd = OpenFolder(profile.absolutePath());
    if (fd >= 0) {
        ::renameat2(fd, QFile::encodeName(QFileInfo(mSetAside).fileName()).constData(), fd,
                    QFile::encodeName(profile.fileName()).constData(), RENAME_NOREPLACE);
        ::close(fd);
    }
    if (mSetAsideHold.isOpen())
        mHold = std::move(mSetAsideHold);
    mSetAside.clear();
}

void ProfileLock::makeTempFolder() const
{
    const auto failed = [](const QString& what, const QString& path) {
        const int error = errno;
        FailWithErrno(QStringLiteral("Could not %1 the office's temporary folder %2").arg(what, path), error);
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
