#include "common/FileHelpers.h"

#include "common/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
}  // namespace

void ReplaceFileWith(const QByteArray& bytes, const QString& path)
{
    if (!IsWellFormed(path))
        throw AppError(QStringLiteral("Cannot write to a malformed path"));
    const QByteArray target = QFile::encodeName(path);
    const int slash = target.lastIndexOf('/');
    QByteArray staged = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(staged.data(), O_CLOEXEC);
    if (fd < 0)
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, errno));
    qint64 done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(staged.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(staged.constData());
        throw AppError(SystemError(QStringLiteral("Cannot save"), path, error));
    }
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
