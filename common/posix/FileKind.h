#pragma once

#include <QString>
#include <sys/types.h>

namespace vennamor::posix {

// What kind of entry `mode` (st_mode) is, for a message: "a regular file", "a folder",
// "a symbolic link", "a named pipe", "a socket", "a device", "a special file".
QString FileKind(mode_t mode);

// The permission bits of `mode` as four octal digits: "0755".
QString Octal(mode_t mode);

}  // namespace vennamor::posix
