#include "FileFacts.h"

#include <pwd.h>
#include <sys/stat.h>

namespace vennamor {

QString UserName(uid_t uid)
{
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) {
        return QStringLiteral("the user %1 (uid %2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    }
    return QStringLiteral("uid %1").arg(uid);
}

QString KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device or other special file");
}

QString Octal(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

}  // namespace vennamor
