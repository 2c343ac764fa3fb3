#pragma once

#include <QString>
#include <sys/types.h>

namespace vennamor {

// Words for what the module finds at a path it checks, for its descriptions; the
// kind of a file and its mode are said by common/posix/FileKind.h.

// "the user nobody (uid 65534)", or "uid 1234" when the user has no name.
QString UserName(uid_t uid);

}  // namespace vennamor
