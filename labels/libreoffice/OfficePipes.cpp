/*
 * Works out where the office's runtime puts its pipe sockets, and checks, holds and removes what
 * lies there. The name of a single-instance pipe is computed from the profile's URL, so the place
 * can be inspected before an office runs. Clearing has to come before holding, since a bind fails
 * while an old socket still has the name. The entries are judged with lstat by kind and owner, so
 * a link counts as itself and not as its target. Nothing is kept between calls: the file system is
 * the only state.
 */
#include "OfficePipes.h"

#include "Fail.h"
#include "FileFacts.h"

#include "common/posix/FileKind.h"
#include "common/posix/SystemReason.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vennamor {

namespace {

// What lies at `path`, without following a link; false when nothing is there.
bool Look(const QString& path, struct stat* st)
{
    if (::lstat(QFile::encodeName(path).constData(), st) == 0)
        return true;
    // Only a missing entry counts as nothing there; an error such as a denied folder must not pass
    // for a free place.
    if (errno == ENOENT)
        return false;
    Fail(QStringLiteral("The office's single-instance pipe %1 could not be checked: %2")
             .arg(path, posix::SystemReason(errno)));
}

// Shared by the variant that returns the text and those that fail with it.
QString BelongsToOthers(const QString& path, uid_t owner)
{
    return QStringLiteral("The office's single-instance pipe %1 belongs to %2, not to %3")
        .arg(path, UserName(owner), UserName(::getuid()));
}

[[noreturn]] void FailAsOthers(const QString& path, uid_t owner)
{
    Fail(
        BelongsToOthers(path, owner) +
        QStringLiteral(": another user may be standing in for the office, which would hand them its work, so "
                       "no office is started"));
}

}  // namespace

QString PipeSocketPath(const QString& name)
{
    const char* folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    // For uid 1000 and the name "x" this gives /tmp/OSL_PIPE_1000_x. The name is filled in last,
    // so a "%1" within it stays as it is.
    return QStringLiteral("%1/OSL_PIPE_%2_%3").arg(QLatin1String(folder)).arg(::getuid()).arg(name);
}

QString SingleInstancePipePath(const QString& userInstallationUrl)
{
    // The hash covers the string's memory, two bytes a unit and no terminator; hashing UTF-8
    // instead would give a name the office does not use.
    const QByteArray units(reinterpret_cast<const char*>(userInstallationUrl.utf16()),
                           userInstallationUrl.size() * 2);
    QString hex;
    // A byte 0x0a adds "a" and 0xff adds "ff", so the result has 16 to 32 digits. The cast keeps
    // bytes from 0x80 up from turning negative.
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
                 .arg(path, posix::FileKind(st.st_mode), UserName(st.st_uid)));
    }
    // An entry that vanished since the look is as good as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        Fail(
            QStringLiteral("The office's single-instance pipe %1, left by an office that ended, could not be "
                           "removed: %2")
                .arg(path, posix::SystemReason(errno)));
    }
}

int HoldName(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    // One byte must stay for the closing zero, which the zeroed address supplies: with a sun_path
    // of 108 bytes, 107 still fit.
    if (size_t(native.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Bind never replaces an existing entry, so a taken name ends in -1. Closing a bound
    // descriptor later leaves the socket's file in place.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString OthersAtSingleInstancePipe(const QString& path)
{
    struct stat st;
    // The owner is read only after Look has filled st. Look itself can still fail here.
    return Look(path, &st) && st.st_uid != ::getuid() ? BelongsToOthers(path, st.st_uid) : QString();
}

void RefuseOthersSingleInstancePipe(const QString& path)
{
    struct stat st;
    if (Look(path, &st) && st.st_uid != ::getuid())
        FailAsOthers(path, st.st_uid);
}

void RemoveOurSocket(const QString& path)
{
    // Unlike Look, this passes over errors in silence: a failed cleanup stops nobody.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
        ::unlink(native.constData());
}

void RemoveSocketsOfEndedPrograms(const QString& folder)
{
    const QString prefix = QStringLiteral("OSL_PIPE_%1_vennamor-").arg(::getuid());
    // QDir lists sockets only with the System filter.
    const QStringList names =
        QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        bool ok = false;
        // With uid 1000, "OSL_PIPE_1000_vennamor-4242-a" leaves "4242-a", and so pid 4242.
        const int pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toInt(&ok);
        // Signal 0 only probes. A pid of 0 or less would address process groups, and EPERM means
        // the process exists, so ESRCH alone proves it gone.
        if (!ok || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
            ::unlink(path.constData());
        }
    }
}

bool IsOurSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        Fail(QStringLiteral("The office's connection %1 could not be checked: %2")
                 .arg(path, posix::SystemReason(errno)));
    }
    const QString owner = UserName(st.st_uid);
    if (!S_ISSOCK(st.st_mode)) {
        Fail(QStringLiteral("The office's connection %1 is not a socket but %2 of %3; it is not used")
                 .arg(path, posix::FileKind(st.st_mode), owner));
    }
    if (st.st_uid != ::getuid()) {
        Fail(QStringLiteral("The office's connection %1 belongs to %2, not to %3: another user may be "
                            "standing in for the office, so it is not used")
                 .arg(path, owner, UserName(::getuid())));
    }
    // Any bit for group or others refuses it: 0700 passes, 0755 does not.
    if (st.st_mode & 077) {
        Fail(QStringLiteral(
                 "The office's connection %1 of %2 is open to other users (mode %3); it is not used")
                 .arg(path, owner, posix::Octal(st.st_mode)));
    }
    // The folder must keep others from replacing it once checked.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat dir;
    // In a sticky folder others cannot rename or delete our entry, so mode 1777 passes and 0777
    // fails. A folder that cannot be read is refused too.
    if (::stat(folder.constData(), &dir) != 0 || ((dir.st_mode & 022) && !(dir.st_mode & S_ISVTX))) {
        Fail(QStringLiteral(
                 "The office's connection %1 lies in a folder where others may replace it; it is not used")
                 .arg(path));
    }
    return true;
}

}  // namespace vennamor
