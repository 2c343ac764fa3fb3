#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vennamor {

class OfficeProcess;

// The one watcher of one office process: a thread of its own that sleeps until a
// deadline is armed and, when that deadline passes before it is taken back, kills
// the office's whole session, also a stopped one. Whatever waits for the office (a
// connect, a call) then fails, as its connection goes with the office. The office's
// calls are made one after another, so one deadline at a time is armed.
class OfficeWatch {
public:
    explicit OfficeWatch(const OfficeProcess& process);
    ~OfficeWatch();
    OfficeWatch(const OfficeWatch&) = delete;
    OfficeWatch& operator=(const OfficeWatch&) = delete;

private:
    friend class OfficeDeadline;
    using Clock = std::chrono::steady_clock;

    void arm(Clock::time_point until);
    void disarm();
    void watch();

    const OfficeProcess& mProcess;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::optional<Clock::time_point> mUntil;  // the armed deadline, while one is
    bool mEnding = false;
    std::atomic<bool> mPassed{false};  // the armed deadline has killed the office
    std::thread mThread;
};

// One bounded wait on the office: armed on its watch for as long as it lives.
class OfficeDeadline {
public:
    OfficeDeadline(OfficeWatch& watch, std::chrono::seconds seconds);
    ~OfficeDeadline();
    OfficeDeadline(const OfficeDeadline&) = delete;
    OfficeDeadline& operator=(const OfficeDeadline&) = delete;

    // True once the office has been killed for missing this deadline.
    bool passed() const { return mWatch.mPassed; }

private:
    OfficeWatch& mWatch;
};

}  // namespace vennamor
