#include "OfficePipes.h"

#include "FileFacts.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vennamor {

namespace {

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What lies at `path`, without following a link; false when nothing is there.
bool Look(const QString& path, struct stat* st)
{
    if (::lstat(QFile::encodeName(path).constData(), st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    Fail(QStringLiteral("The office's single-instance pipe %1 could not be checked: %2")
             .arg(path, ErrnoText(errno)));
}

[[noreturn]] void FailAsOthers(const QString& path, uid_t owner)
{
    Fail(QStringLiteral("The office's single-instance pipe %1 belongs to %2, not to %3: another user may be "
                        "standing in for the office, which would hand them its work, so no office is started")
             .arg(path, UserName(owner), UserName(::getuid())));
}

}  // namespace

QString PipeSocketPath(const QString& name)
{
    const char* folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return QStringLiteral("%1/OSL_PIPE_%2_%3").arg(QLatin1String(folder)).arg(::getuid()).arg(name);
}

QString SingleInstancePipePath(const QString& userInstallationUrl)
{
    const QByteArray units(reinterpret_cast<const char*>(userInstallationUrl.utf16()),
                           userInstallationUrl.size() * 2);
    QString hex;
    for (const char byte : QCryptographicHash::hash(units, QCryptographicHash::Md5))
        hex += QString::number(static_cast<unsigned char>(byte), 16);
    return PipeSocketPath(QStringLiteral("SingleOfficeIPC_") + hex);
}

void ClearSingleInstancePipe(const QString& path)
{
    struct stat st;
    if (!Look(path, &st))
        return;
    if (st.st_uid != ::getuid())
        FailAsOthers(path, st.st_uid);
    if (!S_ISSOCK(st.st_mode)) {
        Fail(QStringLiteral("The office's single-instance pipe %1 is not a socket but %2 of %3; no office is "
                            "started beside it. Remove it, and start again")
                 .arg(path, KindOf(st.st_mode), UserName(st.st_uid)));
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        Fail(
            QStringLiteral("The office's single-instance pipe %1, left by an office that ended, could not be "
                           "removed: %2")
                .arg(path, ErrnoText(errno)));
    }
}

int HoldName(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(native.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void RefuseOthersSingleInstancePipe(const QString& path)
{
    struct stat st;
    if (Look(path, &st) && st.st_uid != ::getuid())
        FailAsOthers(path, st.st_uid);
}

void RemoveOurSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
        ::unlink(native.constData());
}

}  // namespace vennamor
