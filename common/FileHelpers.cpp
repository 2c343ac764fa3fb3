#include "common/FileHelpers.h"

#include "common/AppError.h"
#include "common/posix/FileKind.h"
#include "common/posix/SystemReason.h"
#include "common/posix/UniqueFd.h"
#include "common/posix/WriteAll.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vennamor {

namespace {
QString SystemError(const QString& what, const QString& path, int err)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, posix::SystemReason(err));
}

// A name with a NUL character in it is malformed: the system calls would see only
// the part before the NUL and act on another file than the one named.
bool IsWellFormed(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

// A new file beside `target` (".<name>.XXXXXX" in the same folder, so that a rename
// moves it into place atomically), removed again unless it was moved there.
class FileBeside {
public:
    // `mode` is given to the system as for any new file: the umask and a default ACL
    // of the folder apply.
    FileBeside(const QByteArray& target, mode_t mode) : mTarget(target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray stem = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.';
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = stem;
            for (int i = 0; i < 6; ++i)
                name += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
            mFd = posix::UniqueFd(
                ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (mFd.isOpen()) {
                mName = name;
                return;
            }
            if (errno != EEXIST)
                break;
        }
        mError = errno;
    }
    ~FileBeside()
    {
        mFd.reset();
        if (!mName.isEmpty())
            ::unlink(mName.constData());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    int fd() const { return mFd.get(); }
    // The errno of the creation, 0 when the file was made.
    int error() const { return mError; }

    // Closes the file and renames it over the target; 0 or the errno.
    int moveIntoPlace()
    {
        if (const int err = mFd.close())
            return err;
        if (::rename(mName.constData(), mTarget.constData()) != 0)
            return errno;
        mName.clear();
        return 0;
    }

private:
    QByteArray mTarget;
    QByteArray mName;
    posix::UniqueFd mFd;
    int mError = 0;
};

// An extended attribute's call that fails without that being a failure of the save:
// on a file system without extended attributes, or for an attribute the user may
// not read or set (a security label, a trusted attribute).
bool IsRefusal(int err)
{
    return err == ENOTSUP || err == EPERM || err == EACCES;
}

// Every extended attribute of the file at `from` (the ACL among them: on Linux it is
// system.posix_acl_access) set on `fd` too; 0 or the errno of the failing call.
int CopyAttributes(const QByteArray& from, int fd)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
        if (size < 0)
            return IsRefusal(errno) ? 0 : errno;
        names.resize(size);
        const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
        if (got >= 0) {
            names.resize(got);
            break;
        }
        if (errno != ERANGE)  // ERANGE: an attribute came in between
            return IsRefusal(errno) ? 0 : errno;
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        ssize_t got = -1;
        do {
            const ssize_t size = ::getxattr(from.constData(), name.constData(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(size);
            got = ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
        } while (got < 0 && errno == ERANGE);
        if (got < 0) {
            if (errno == ENODATA || IsRefusal(errno))  // gone meanwhile, or not for us to read
                continue;
            return errno;
        }
        value.resize(got);
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0 &&
            !IsRefusal(errno))
            return errno;
    }
    return 0;
}

// Gives `fd` the owner and group of `old`. A user may give a file away only as root,
// and a group only of their own: those refusals leave the file ours (`groupKept`
// false when its group is not the old one); any other failure is the errno.
int CopyOwners(const struct stat& old, int fd, bool& groupKept)
{
    groupKept = true;
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid())
        return 0;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return 0;
    if (!IsRefusal(errno))
        return errno;
    if (::fchown(fd, uid_t(-1), old.st_gid) == 0)
        return 0;
    if (!IsRefusal(errno))
        return errno;
    groupKept = old.st_gid == ::getegid();
    return 0;
}

// The permission bits of `mode` for the new file. On a group other than the old
// file's, the group gets no more than everybody had: the old group's rights must not
// pass to the members of ours.
mode_t ModeFor(mode_t mode, bool groupKept)
{
    mode &= 07777;
    if (groupKept)
        return mode;
    const mode_t others = mode & 07;
    return (mode & ~mode_t(S_ISGID | 070)) | (mode & (others << 3));
}

// Gives `fd` the owner, group, extended attributes and permission bits of `old`, as
// far as the system lets this user set them: an owner that only root may give is
// left ours, but the group is still kept when the user is a member of it.
int CopyMetadata(const QByteArray& oldPath, const struct stat& old, int fd)
{
    // Ownership first: changing it clears the set-id bits and file capabilities.
    bool groupKept = true;
    if (const int err = CopyOwners(old, fd, groupKept))
        return err;
    if (const int err = CopyAttributes(oldPath, fd))
        return err;
    // Last, so that the ACL's mask and the group bits agree as they did.
    if (::fchmod(fd, ModeFor(old.st_mode, groupKept)) != 0)
        return errno;
    return 0;
}

// The file that `path` names once its chain of symbolic links is followed, as the
// copy has always written through a link the user chose; `path` itself when it is
// no link. A dangling link gives the name it points at.
int ResolveLinks(const QByteArray& path, QByteArray& resolved)
{
    resolved = path;
    for (int depth = 0;; ++depth) {
        struct stat st;
        if (::lstat(resolved.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        if (depth == 40)
            return ELOOP;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(resolved.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return errno;
        target.resize(n);
        if (!target.startsWith('/'))
            target.prepend(resolved.left(resolved.lastIndexOf('/') + 1));
        resolved = target;
    }
}

// Claims the room for `size` bytes in the file open as `fd` without changing what it
// holds, so that a disk too full (or a quota too small) for a longer file fails
// before a byte of it is changed; 0 or the errno. Where the file system cannot claim
// room, its free space is compared instead.
int ClaimRoom(int fd, qint64 size)
{
    if (size <= 0)
        return 0;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    struct stat st;
    struct statvfs fs;
    if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &fs) != 0)
        return 0;  // nothing to judge by: the write itself tells
    const qint64 missing = size - qint64(st.st_blocks) * 512;
    return missing > 0 && qint64(fs.f_bavail) * qint64(fs.f_frsize) < missing ? ENOSPC : 0;
}

// Writes `bytes` over the file open as `fd` and cuts it to their length; 0 or the
// errno. `touched` tells whether the file may have changed before the failure.
int WriteInPlace(const QByteArray& bytes, int fd, bool& touched)
{
    touched = false;
    if (const int err = ClaimRoom(fd, bytes.size()))
        return err;
    touched = true;
    if (const int err = posix::WriteAll(fd, bytes.constData(), bytes.size(), 0))
        return err;
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

// Reads the whole file open as `fd` from its start, by offset, so that the
// descriptor's position (shared with every copy of the descriptor) plays no part;
// 0 or the errno.
int ReadWhole(int fd, QByteArray& bytes)
{
    bytes.clear();
    QByteArray chunk(1 << 16, '\0');
    for (;;) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(chunk.size()), off_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        bytes.append(chunk.constData(), n);
    }
}

// What the save finds at the target: `exists` and, when it does, its `st` (lstat:
// the chain of links is followed already). 0, or the errno of a look that failed.
int LookAt(const QByteArray& target, struct stat& st, bool& exists)
{
    exists = ::lstat(target.constData(), &st) == 0;
    return exists || errno == ENOENT ? 0 : errno;
}

// The refusal of a target that is neither a regular file nor missing: it is named,
// with what it is, and nothing has been written to it or put in its place.
[[noreturn]] void RefuseTarget(const QString& to, const QByteArray& target, mode_t mode)
{
    if (S_ISDIR(mode))
        throw AppError(SystemError(QStringLiteral("Cannot save"), to, EISDIR));
    const QString kind = posix::FileKind(mode);
    if (target == QFile::encodeName(to))
        throw AppError(QStringLiteral("Cannot save %1: it is %2, not a regular file, and is left as it is.")
                           .arg(to, kind));
    throw AppError(
        QStringLiteral(
            "Cannot save %1: it leads to %2, which is %3, not a regular file, and is left as it is.")
            .arg(to, QFile::decodeName(target), kind));
}

// The copy beside the target could not be made because the folder refuses new
// entries to this user; the file itself may still be writable.
bool FolderRefuses(int err)
{
    return err == EACCES || err == EPERM || err == EROFS;
}

// Writes the copy beside the target whole and on disk, with the metadata of the file
// it replaces when there is one (`old`); 0 or the errno.
int WriteAside(FileBeside& copy, const QByteArray& bytes, const QByteArray& target, const struct stat* old)
{
    if (const int err = posix::WriteAll(copy.fd(), bytes.constData(), bytes.size()))
        return err;
    if (old) {
        if (const int err = CopyMetadata(target, *old, copy.fd()))
            return err;
    }
    return ::fsync(copy.fd()) != 0 ? errno : 0;
}

// Writes `bytes` over the regular file `target` itself (the save of `to`), so that
// its other names show them too. False when it cannot be opened for writing and the
// copy `aside` can take its place instead. A failure throws, and says what is left
// of the file when it was cut off midway.
bool WriteOverTarget(const QString& to, const QByteArray& target, const QByteArray& bytes, FileBeside* aside)
{
    const auto fail = [&](int err) { throw AppError(SystemError(QStringLiteral("Cannot save"), to, err)); };
    // Never blocking, never a terminal, never through a link: whatever came in
    // between is looked at before a byte is written.
    const int fd = ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && !aside)
        fail(errno);
    if (fd < 0)
        return false;
    const posix::UniqueFd closeTarget(fd);
    struct stat now;
    if (::fstat(fd, &now) != 0)
        fail(errno);
    if (!S_ISREG(now.st_mode))
        RefuseTarget(to, target, now.st_mode);
    bool touched = false;
    if (const int err = WriteInPlace(bytes, fd, touched)) {
        if (!touched)
            fail(err);
        // Cut off midway: the name at least gets the whole document when the folder
        // lets it; either way the user is told what is left.
        const QString why = SystemError(QStringLiteral("Cannot save"), to, err);
        if (aside && aside->moveIntoPlace() == 0)
            throw AppError(why + QStringLiteral("; its other names were written only in part."));
        throw AppError(why + QStringLiteral("; the file was written only in part."));
    }
    return true;
}
}  // namespace

void ReplaceFileWith(const QByteArray& bytes, const QString& path)
{
    if (!IsWellFormed(path))
        throw AppError(QStringLiteral("Cannot write to a malformed path"));
    FileBeside staged(QFile::encodeName(path), 0600);
    if (staged.error() != 0)
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, staged.error()));
    int error = posix::WriteAll(staged.fd(), bytes.constData(), bytes.size());
    if (error == 0 && ::fsync(staged.fd()) != 0)
        error = errno;
    if (error == 0)
        error = staged.moveIntoPlace();
    if (error != 0)
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, error));
}

void CheckSaveTarget(const QString& path)
{
    if (!IsWellFormed(path))
        throw AppError(QStringLiteral("Cannot write to a malformed path"));
    QByteArray target;
    struct stat st;
    bool exists = false;
    int err = ResolveLinks(QFile::encodeName(path), target);
    if (err == 0)
        err = LookAt(target, st, exists);
    if (err != 0)
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, err));
    if (exists && !S_ISREG(st.st_mode))
        RefuseTarget(path, target, st.st_mode);
}

void CopyWholeFile(const QString& from, const QString& to)
{
    if (!IsWellFormed(from))
        throw AppError(QStringLiteral("Cannot read a malformed path"));
    const posix::UniqueFd source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.isOpen())
        throw AppError(SystemError(QStringLiteral("Cannot read"), from, errno));
    CopyWholeFile(source.get(), from, to);
}

void CopyWholeFile(int source, const QString& sourceName, const QString& to)
{
    if (!IsWellFormed(to))
        throw AppError(QStringLiteral("Cannot write to a malformed path"));
    const auto fail = [&](int err) { throw AppError(SystemError(QStringLiteral("Cannot save"), to, err)); };

    // All of it in hand before the target is touched: a read that fails cannot cut
    // off a file written in place.
    QByteArray bytes;
    if (const int err = ReadWhole(source, bytes))
        throw AppError(SystemError(QStringLiteral("Cannot read"), sourceName, err));

    QByteArray target;
    if (const int err = ResolveLinks(QFile::encodeName(to), target))
        fail(err);
    struct stat old;
    bool exists = false;
    if (const int err = LookAt(target, old, exists))
        fail(err);
    // A named pipe, a socket or a device is no file to save over: writing to it
    // would block or reach a device, replacing it would take it from its users.
    if (exists && !S_ISREG(old.st_mode))
        RefuseTarget(to, target, old.st_mode);
    const bool regular = exists;

    // Written whole and on disk beside the target before the target is touched, so
    // that any failure up to here leaves it as it was. Until then it is the user's
    // alone; a new name gets what any new file of the user's gets.
    FileBeside copy(target, regular ? 0600 : 0666);
    const bool aside = copy.error() == 0;
    if (!aside && !(regular && FolderRefuses(copy.error())))
        fail(copy.error());
    if (aside) {
        if (const int err = WriteAside(copy, bytes, target, regular ? &old : nullptr))
            fail(err);
    }

    // A file with other names is written in place, so that every name shows the new
    // content (the others would keep the old one if the name got a new file); so is
    // a file in a folder that takes no new entry from this user but lets the file
    // be written.
    if (regular && (old.st_nlink > 1 || !aside) &&
        WriteOverTarget(to, target, bytes, aside ? &copy : nullptr))
        return;  // the copy beside goes with `copy`
    // A file the user may not write but may replace (read-only, in the user's own
    // folder) is replaced as it always was.
    if (const int err = copy.moveIntoPlace())
        fail(err);
}

bool FileExists(const QString& path)
{
    if (!IsWellFormed(path))
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool CreateNewFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const posix::UniqueFd made(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made.isOpen()) {
        if (errno == EEXIST)
            return false;
        throw AppError(SystemError(QStringLiteral("Cannot create"), path, errno));
    }
    return true;
}

void SaveBytesIfMissing(const QByteArray& bytes, const QString& path)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (FileExists(path))
        return;
    if (path.contains(QChar(0)))
        throw AppError(SystemError(QStringLiteral("Cannot create"), path, EINVAL));

    const QByteArray native = QFile::encodeName(path);
    // Exclusive and without following a link: a file or link that appeared in the
    // meantime is never written through.
    posix::UniqueFd made(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!made.isOpen())
        throw AppError(SystemError(QStringLiteral("Cannot create"), path, errno));

    int err = posix::WriteAll(made.get(), bytes.constData(), bytes.size());
    if (err != 0)
        made.reset();
    else
        err = made.close();
    if (err != 0) {
        ::unlink(native.constData());  // no half-written copy stays behind
        throw AppError(SystemError(QStringLiteral("Cannot write"), path, err));
    }
}

void DeleteFileQuietly(const QString& path)
{
    if (!IsWellFormed(path))
        return;
    ::unlink(QFile::encodeName(path).constData());
}

}  // namespace vennamor
