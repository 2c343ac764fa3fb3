#pragma once

#include <QtGlobal>
#include <sys/types.h>

namespace vennamor::posix {

// Writes all `size` bytes of `data` to `fd`: at the descriptor's position, or at
// `offset` (pwrite) when it is not negative. Gives 0, or the errno of the failing
// call; an interrupted call is repeated, and a call that takes nothing counts as a
// full disk (ENOSPC), so that the loop never spins.
int WriteAll(int fd, const char* data, qint64 size, off_t offset = -1);

}  // namespace vennamor::posix
