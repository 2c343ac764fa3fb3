/*
 * Turns a uid into words by looking up its login name.
 */
#include "FileFacts.h"

#include "common/posix/Users.h"

namespace vennamor {

QString UserName(uid_t uid)
{
    if (const auto name = posix::LoginName(uid))
        return QStringLiteral("the user %1 (uid %2)").arg(*name).arg(uid);
    // Without a name, the number still identifies the user.
    return QStringLiteral("uid %1").arg(uid);
}

}  // namespace vennamor
