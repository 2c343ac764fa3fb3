#pragma once

#include <QString>
#include <sys/types.h>

namespace vennamor {

// Words for what the module finds at a path it checks, for its descriptions.

// "the user nobody (uid 65534)", or "uid 1234" when the user has no name.
QString UserName(uid_t uid);
// "a regular file", "a folder", "a symbolic link", ... for a st_mode.
QString KindOf(mode_t mode);
// The permission bits as four octal digits: "0755".
QString Octal(mode_t mode);

}  // namespace vennamor
