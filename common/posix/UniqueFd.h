#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace vennamor::posix {

// A file descriptor closed when its owner goes; moved, never copied. Every
// descriptor the program opens is held by one, so that no path leaks it or closes
// it twice. (A child after fork() calls only async-signal-safe functions and keeps
// its descriptors raw.)
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and keep -1.
        if (this != &other) {
            reset();
            mFd = std::exchange(other.mFd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return mFd; }
    bool isOpen() const { return mFd >= 0; }
    void reset()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }
    // Closes it now, for a caller that must know whether the close failed (a write
    // may report its error only there): 0 or the errno. The descriptor is gone
    // either way, as Linux frees it even when close() fails.
    int close()
    {
        const int fd = std::exchange(mFd, -1);
        if (fd < 0 || ::close(fd) == 0)
            return 0;
        return errno;
    }
    // Hands the descriptor to a new owner that closes it (a QFile told so).
    int release() { return std::exchange(mFd, -1); }

private:
    int mFd = -1;
};

}  // namespace vennamor::posix
