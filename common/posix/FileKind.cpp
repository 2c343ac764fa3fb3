/*
 * Puts a file's mode into words and digits for messages; a type without a case of its own falls
 * through to "a special file".
 */
#include "common/posix/FileKind.h"

#include <sys/stat.h>

namespace vennamor::posix {

QString FileKind(mode_t mode)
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

QString Octal(mode_t mode)
{
    // The mask drops the type bits but keeps set-uid, set-gid and sticky: 0100644 gives "0644",
    // 041777 gives "1777".
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

}  // namespace vennamor::posix
