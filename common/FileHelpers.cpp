#include "common/FileHelpers.h"

#include "common/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vennamor {

namespace {
QString SystemError(const QString& what, const QString& path, int err)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
}

// A name with a NUL character in it is malformed: the system calls would see only
// the part before the NUL and act on another file than the one named.
bool IsWellFormed(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Writes all of `size` bytes at `offset`; 0 or the errno of the failing call. A
// write that takes nothing counts as a full disk.
int WriteAll(int fd, const char* data, qint64 size, off_t offset = -1)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = offset < 0 ? ::write(fd, data + done, size_t(size - done))
                                     : ::pwrite(fd, data + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

// A new file beside `target` (".<name>.XXXXXX" in the same folder, so that a rename
// moves it into place atomically), removed again unless it was moved there.
class FileBeside {
public:
    // `mode` is given to the system as for any new file: the umask and a default ACL
    // of the folder apply.
    FileBeside(const QByteArray& target, mode_t mode) : mTarget(target)
    {
        const int slash = target.lastIndexOf('/');
        const QByteArray stem = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.';
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = stem;
            for (int i = 0; i < 6; ++i)
                name += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
            mFd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (mFd >= 0) {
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
        if (mFd >= 0)
            ::close(mFd);
        if (!mName.isEmpty())
            ::unlink(mName.constData());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    int fd() const { return mFd; }
    // The errno of the creation, 0 when the file was made.
    int error() const { return mError; }

    // Closes the file and renames it over the target; 0 or the errno.
    int moveIntoPlace()
    {
        const int fd = mFd;
        mFd = -1;
        if (::close(fd) != 0)
            return errno;
        if (::rename(mName.constData(), mTarget.constData()) != 0)
            return errno;
        mName.clear();
        return 0;
    }

private:
    QByteArray mTarget;
    QByteArray mName;
    int mFd = -1;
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

// Gives `fd` the owner, group, extended attributes and permission bits of `old`, as
// far as the system lets this user set them: an owner that only root may give is
// left ours, but the group is still kept when the user is a member of it.
int CopyMetadata(const QByteArray& oldPath, const struct stat& old, int fd)
{
    // Ownership first: changing it clears the set-id bits and file capabilities.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            ::fchown(fd, uid_t(-1), old.st_gid);
    }
    if (const int err = CopyAttributes(oldPath, fd))
        return err;
    // Last, so that the ACL's mask and the group bits agree as they did.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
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
// holds, so that a disk too full for a longer file fails before a byte of it is
// changed; 0 or the errno. A file system that cannot claim room says nothing.
int ClaimRoom(int fd, qint64 size)
{
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return errno;
    return 0;
}

// Writes the first `size` bytes of `copy` over the file open as `fd` and cuts it to
// that length; 0 or the errno.
int WriteInPlace(int copy, qint64 size, int fd)
{
    QByteArray chunk(1 << 16, '\0');
    for (qint64 at = 0; at < size;) {
        const ssize_t n =
            ::pread(copy, chunk.data(), size_t(qMin<qint64>(chunk.size(), size - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        if (const int err = WriteAll(fd, chunk.constData(), n, off_t(at)))
            return err;
        at += n;
    }
    if (::ftruncate(fd, off_t(size)) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}
}  // namespace

QString FileKindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("a special file");
}

void ReplaceFileWith(const QByteArray& bytes, const QString& path)
{
    if (!IsWellFormed(path))
        throw AppError(QStringLiteral("Cannot write to a malformed path"));
    FileBeside staged(QFile::encodeName(path), 0600);
    if (staged.error() != 0)
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, staged.error()));
    int error = WriteAll(staged.fd(), bytes.constData(), bytes.size());
    if (error == 0 && ::fsync(staged.fd()) != 0)
        error = errno;
    if (error == 0)
        error = staged.moveIntoPlace();
    if (error != 0)
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, error));
}

void CopyWholeFile(const QString& from, const QString& to)
{
    if (!IsWellFormed(from))
        throw AppError(QStringLiteral("Cannot read a malformed path"));
    if (!IsWellFormed(to))
        throw AppError(QStringLiteral("Cannot write to a malformed path"));
    const auto fail = [&](int err) { throw AppError(SystemError(QStringLiteral("Cannot save"), to, err)); };

    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        throw AppError(SystemError(QStringLiteral("Cannot read"), from, errno));
    const FdCloser closeSource{source};

    QByteArray target;
    if (const int err = ResolveLinks(QFile::encodeName(to), target))
        fail(err);
    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        fail(errno);
    if (exists && S_ISDIR(old.st_mode))
        fail(EISDIR);
    const bool regular = exists && S_ISREG(old.st_mode);

    // Written whole and on disk beside the target before the target is touched, so
    // that any failure up to here leaves it as it was. Until then it is the user's
    // alone; a new name gets what any new file of the user's gets.
    FileBeside copy(target, regular ? 0600 : 0666);
    if (copy.error() != 0)
        fail(copy.error());
    QByteArray chunk(1 << 16, '\0');
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::read(source, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw AppError(SystemError(QStringLiteral("Cannot read"), from, errno));
        if (n == 0)
            break;
        if (const int err = WriteAll(copy.fd(), chunk.constData(), n))
            fail(err);
        size += n;
    }
    if (regular) {
        if (const int err = CopyMetadata(target, old, copy.fd()))
            fail(err);
    }
    if (::fsync(copy.fd()) != 0)
        fail(errno);

    // A file with other names is written in place, so that every name shows the
    // new content; the others would keep the old one if the name got a new file.
    if (regular && old.st_nlink > 1) {
        const int fd = ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            const FdCloser closeTarget{fd};
            if (const int err = ClaimRoom(fd, size))
                fail(err);
            if (const int err = WriteInPlace(copy.fd(), size, fd)) {
                // Cut off midway: the name at least gets the whole document.
                copy.moveIntoPlace();
                fail(err);
            }
            return;  // the copy beside goes with `copy`
        }
        // A file the user may not write but may replace (read-only, in the user's
        // own folder) is replaced as it always was.
    }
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
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw AppError(SystemError(QStringLiteral("Cannot create"), path, errno));

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int err = written < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());  // no half-written copy stays behind
            throw AppError(SystemError(QStringLiteral("Cannot write"), path, err));
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(native.constData());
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
