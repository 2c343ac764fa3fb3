#include "OfficeDeadline.h"

#include "OfficeProcess.h"

namespace vennamor {

OfficeWatch::OfficeWatch(const OfficeProcess& process) : mProcess(process)
{
    mThread = std::thread([this] { watch(); });
}

OfficeWatch::~OfficeWatch()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void OfficeWatch::arm(Clock::time_point until)
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mUntil = until;
        mPassed = false;
    }
    mChanged.notify_all();
}

void OfficeWatch::disarm()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mUntil.reset();
    }
    mChanged.notify_all();
}

void OfficeWatch::watch()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mEnding) {
        if (!mUntil) {
            mChanged.wait(lock);
            continue;
        }
        mChanged.wait_until(lock, *mUntil);
        // Woken early, by a disarm or for no reason: the loop looks again.
        if (mUntil && Clock::now() >= *mUntil) {
            // Set before the kill, so that whoever sees the office gone also sees why.
            mPassed = true;
            mUntil.reset();
            mProcess.sendKill();
        }
    }
}

OfficeDeadline::OfficeDeadline(OfficeWatch& watch, std::chrono::seconds seconds) : mWatch(watch)
{
    mWatch.arm(OfficeWatch::Clock::now() + seconds);
}

OfficeDeadline::~OfficeDeadline()
{
    mWatch.disarm();
}

}  // namespace vennamor
