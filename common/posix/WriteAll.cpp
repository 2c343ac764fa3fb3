/*
 * Repeats the write until all is taken: if 60 of 100 bytes go, the next call starts at byte 60 and
 * asks for 40.
 */
#include "common/posix/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace vennamor::posix {

int WriteAll(int fd, const char* data, qint64 size, off_t offset)
{
    qint64 done = 0;
    while (done < size) {
        const size_t left = size_t(size - done);
        // pwrite leaves the descriptor's position alone, so `done` is added to the offset here.
        const ssize_t n = offset < 0 ? ::write(fd, data + done, left)
                                     : ::pwrite(fd, data + done, left, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

}  // namespace vennamor::posix
