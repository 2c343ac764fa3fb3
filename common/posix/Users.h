#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace vennamor::posix {

// The login name of `uid`; empty when the user has no entry.
std::optional<QString> LoginName(uid_t uid);

// Debian gives each user a group of their own: true when `gid` is such a group of
// this user (named as the user, the user's primary group, no other members), so that
// its write is the user's alone.
bool IsOwnPrivateGroup(gid_t gid);

}  // namespace vennamor::posix
