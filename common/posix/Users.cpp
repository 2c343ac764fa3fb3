/*
 * Looks up users and groups with the reentrant calls, whose strings lie in a local buffer; a
 * failed lookup gives no name, or counts as not private.
 */
#include "common/posix/Users.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vennamor::posix {

std::optional<QString> LoginName(uid_t uid)
{
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    // Copies the name out before the buffer it points into goes.
    return QString::fromLocal8Bit(found->pw_name);
}

bool IsOwnPrivateGroup(gid_t gid)
{
    if (gid != ::getgid())
        return false;
    const std::optional<QString> user = LoginName(::getuid());
    struct group gr;
    struct group* group = nullptr;
    std::vector<char> buffer(65536);
    if (!user || ::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &group) != 0 || !group)
        return false;
    if (QString::fromLocal8Bit(group->gr_name) != *user)
        return false;
    // An empty list passes: a user whose primary group this is need not be listed in it.
    for (char** member = group->gr_mem; member && *member; ++member) {
        if (QString::fromLocal8Bit(*member) != *user)
            return false;
    }
    return true;
}

}  // namespace vennamor::posix
