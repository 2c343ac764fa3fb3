#include "common/RunFiles.h"

#include "common/TempFolder.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vennamor {

namespace {

struct Held {
    QString path;
    int fd;
    dev_t dev;
    ino_t ino;
};

// The documents this process holds. An entry goes once its file is gone (the
// preview deletes the document at "< Back" and when it closes) or replaced.
QMutex gHeldMutex;
std::vector<Held> gHeld;

bool SameFile(const struct stat& a, dev_t dev, ino_t ino)
{
    return a.st_dev == dev && a.st_ino == ino;
}

// Drops the entries whose path no longer names the held file. Caller holds the mutex.
void DropGone()
{
    for (auto it = gHeld.begin(); it != gHeld.end();) {
        struct stat st;
        if (::lstat(QFile::encodeName(it->path).constData(), &st) != 0 || !SameFile(st, it->dev, it->ino)) {
            ::close(it->fd);
            it = gHeld.erase(it);
        } else {
            ++it;
        }
    }
}

int OpenOwn(const QByteArray& native, struct stat& st, QString& why, bool* refused = nullptr)
{
    const auto fail = [&](const QString& text, bool notOwn) {
        why = text;
        if (refused)
            *refused = notOwn;
        return -1;
    };
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? fail(QStringLiteral("it is a symbolic link"), true)
                              : fail(QString::fromLocal8Bit(std::strerror(errno)), false);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(err)), false);
    }
    if (const QString notOwn = WhyNotOwnFile(st); !notOwn.isEmpty()) {
        ::close(fd);
        return fail(notOwn, true);
    }
    return fd;
}

// Removes `name` in `folder` when it is still the file described by `st`.
void RemoveIfSame(const QByteArray& native, const struct stat& st)
{
    struct stat now;
    if (::lstat(native.constData(), &now) == 0 && SameFile(now, st.st_dev, st.st_ino))
        ::unlink(native.constData());
}

}  // namespace

QString HoldDocument(const QString& path)
{
    QMutexLocker lock(&gHeldMutex);
    DropGone();
    for (const Held& held : gHeld) {
        if (held.path == path)
            return QString();  // still the same file: DropGone kept it
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    QString why;
    const int fd = OpenOwn(native, st, why);
    if (fd < 0)
        return QStringLiteral("The document %1 is not used: %2.").arg(path, why);
    // Shared: a second hold (the same document in two windows) does not conflict;
    // only a clean-up's exclusive attempt does.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return QStringLiteral("The document %1 cannot be held: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(err)));
    }
    gHeld.push_back({path, fd, st.st_dev, st.st_ino});
    return QString();
}

void ReleaseDocument(const QString& path)
{
    QMutexLocker lock(&gHeldMutex);
    for (auto it = gHeld.begin(); it != gHeld.end();) {
        if (it->path == path) {
            ::close(it->fd);
            it = gHeld.erase(it);
        } else {
            ++it;
        }
    }
}

bool IsDocumentHeld(const QString& path)
{
    QMutexLocker lock(&gHeldMutex);
    DropGone();
    for (const Held& held : gHeld) {
        if (held.path == path)
            return true;
    }
    return false;
}

void RemoveLeftovers(const QString& folder)
{
    {
        QMutexLocker lock(&gHeldMutex);
        DropGone();  // their descriptors would hold a lock on nothing
    }
    const QByteArray base = QFile::encodeName(folder) + '/';

    // No run is under way while the folder's lock is held: these two are leftovers.
    for (const char* name : {"template.dot", "temp.bmp"})
        DeleteOwnFile(folder + QLatin1Char('/') + QLatin1String(name));

    static const QRegularExpression document(QStringLiteral("^tavrik[1-9]{8}\\.doc$"));
    static const QRegularExpression officeLock(QStringLiteral("^\\.~lock\\.(tavrik[1-9]{8}\\.doc)#$"));
    QStringList locks;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (officeLock.match(name).hasMatch()) {
            locks << name;
            continue;
        }
        if (!document.match(name).hasMatch())
            continue;
        const QByteArray native = base + entry->d_name;
        struct stat st;
        QString why;
        const int fd = OpenOwn(native, st, why);
        if (fd < 0)
            continue;
        // A live holder, in this process or another, keeps a shared lock on it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveIfSame(native, st);
        ::close(fd);
    }
    ::closedir(dir);

    // The office's lock file of a document that is gone: its office is gone too.
    for (const QString& name : locks) {
        const QString documentName = officeLock.match(name).captured(1);
        struct stat st;
        if (::lstat((base + QFile::encodeName(documentName)).constData(), &st) == 0)
            continue;
        DeleteOwnFile(folder + QLatin1Char('/') + name);
    }
}

int OpenOwnFile(const QString& path, QString& why, bool& refused)
{
    struct stat st;
    return OpenOwn(QFile::encodeName(path), st, why, &refused);
}

void DeleteOwnFile(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
        ::unlink(native.constData());
}

int DuplicateHeldDocument(const QString& path)
{
    QMutexLocker lock(&gHeldMutex);
    for (auto it = gHeld.rbegin(); it != gHeld.rend(); ++it) {
        if (it->path == path)
            return ::fcntl(it->fd, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

bool HoldsDocumentAt(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QMutexLocker lock(&gHeldMutex);
    for (const Held& held : gHeld) {
        if (held.path == path && SameFile(st, held.dev, held.ino))
            return true;
    }
    return false;
}

}  // namespace vennamor
