/*
 * Ties a descriptor's life to one object, with -1 standing for none: a move leaves -1 behind, so
 * the number is closed once.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace vennamor::posix {

// A file descriptor closed when its owner goes; moved, never copied.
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

    // Only lends the number: this object still closes it.
    int get() const { return mFd; }
    bool isOpen() const { return mFd >= 0; }
    void reset()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

private:
    int mFd = -1;
};

}  // namespace vennamor::posix
