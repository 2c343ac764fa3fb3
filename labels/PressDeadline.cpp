/*
 * Keeps the innermost deadline of each thread in a thread-local pointer, and lets a watch thread
 * act on a deadline while the watching thread is blocked in a call.
 */
#include "labels/PressDeadline.h"

#include "common/AppError.h"
#include "labels/WordBackend.h"

#include <QString>
#include <QtGlobal>

namespace vennamor {

namespace {

thread_local PressDeadline* tCurrent = nullptr;

}  // namespace

PressDeadline::PressDeadline(int seconds)
    : mAt(Clock::now() + std::chrono::seconds(seconds)), mSeconds(seconds), mOuter(tCurrent)
{
    tCurrent = this;
}

PressDeadline::~PressDeadline()
{
    // Nested deadlines must end in reverse order, on the thread that made them.
    tCurrent = mOuter;
}

PressDeadline* PressDeadline::Current()
{
    return tCurrent;
}

void PressDeadline::ThrowIfPassed()
{
    if (tCurrent && tCurrent->passed())
        tCurrent->fail();
}

void PressDeadline::fail()
{
    const QString text = DeadlinePassedText(mSeconds);
    if (mReported)
        throw FollowOnError(text);
    mReported = true;
    throw AppError(text);
}

PressDeadlineWatch::PressDeadlineWatch(const PressDeadline* deadline, std::function<void()> onPassed)
{
    if (!deadline)
        return;
    const PressDeadline::Clock::time_point at = deadline->at();
    mThread = std::thread([this, at, onPassed = std::move(onPassed)] {
        std::unique_lock<std::mutex> lock(mMutex);
        // True means dropped, even if that happened before this wait began; false means the time
        // came first.
        if (mWake.wait_until(lock, at, [this] { return mDropped; }))
            return;
        mFired = true;
        // Unlocked so that the destructor can set mDropped meanwhile; its join still waits until
        // onPassed returns.
        lock.unlock();
        onPassed();
    });
}

PressDeadlineWatch::~PressDeadlineWatch()
{
    if (!mThread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mDropped = true;
    }
    mWake.notify_one();
    mThread.join();
}

}  // namespace vennamor
