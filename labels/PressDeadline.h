#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vennamor {

// One deadline for all the office work of one press, its offices' starts and every
// call of theirs together: while it is in place (on the thread that made it), a call
// still under way when it passes ends with its office killed, and no office work is
// begun once it has passed. It is reported once; what fails after that only follows.
class PressDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit PressDeadline(int seconds);
    ~PressDeadline();
    PressDeadline(const PressDeadline&) = delete;
    PressDeadline& operator=(const PressDeadline&) = delete;

    // The deadline of the press under way on this thread, or nullptr.
    static PressDeadline* Current();
    // Throws (as fail()) when the press under way has a deadline and it has passed.
    static void ThrowIfPassed();

    Clock::time_point at() const { return mAt; }
    bool passed() const { return Clock::now() >= mAt; }
    // The deadline's report, an AppError, the first time; a FollowOnError afterwards.
    [[noreturn]] void fail();

private:
    Clock::time_point mAt;
    int mSeconds;
    bool mReported = false;
    PressDeadline* mOuter;
};

// Runs `onPassed` from a thread of its own when `deadline` passes before the watch is
// dropped; with no deadline it does nothing.
class PressDeadlineWatch {
public:
    PressDeadlineWatch(const PressDeadline* deadline, std::function<void()> onPassed);
    ~PressDeadlineWatch();
    PressDeadlineWatch(const PressDeadlineWatch&) = delete;
    PressDeadlineWatch& operator=(const PressDeadlineWatch&) = delete;

    bool fired() const { return mFired; }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDropped = false;
    std::atomic<bool> mFired{false};
    std::thread mThread;
};

}  // namespace vennamor
