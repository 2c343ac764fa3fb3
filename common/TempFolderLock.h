#pragma once

#include "common/posix/UniqueFd.h"

#include <QString>
#include <chrono>

namespace vennamor {

// Two copies of the program that share a temporary folder would delete each other's
// template copy and page picture, whose names are fixed. A run holds an exclusive lock
// (flock) for TempFolder() for the lifetime of this object, so that another copy's run
// waits until this one is over; the system drops the lock when the object goes or the
// process dies. The lock is a file in PrivateTempFolder() named after the folder's
// device and inode (LockFileFor), so that only this user's copies can take it: a lock
// on a shared folder itself could be held by anyone. When the private folder is this
// process's own (no other could be had), the lock keeps no other copy out.
//
// While it waits, timers and repaints go on and user input waits, so the windows stay
// painted and the run stays modal. When it gives up (after `patience`, or when the
// folder cannot be locked at all), it says so in the error report under the procedure
// path and line its caller gives, and the run goes on unlocked. A folder that is
// missing or refused is not reported here: the run's own steps report it when they use
// the folder.
class TempFolderLock {
public:
    static constexpr std::chrono::seconds kPatience{60};

    TempFolderLock(const QString& procedurePath, int line, std::chrono::milliseconds patience = kPatience);
    ~TempFolderLock();
    TempFolderLock(const TempFolderLock&) = delete;
    TempFolderLock& operator=(const TempFolderLock&) = delete;

    bool held() const { return mFd.isOpen(); }

    // The lock file for the temporary folder `folder`. Throws AppError when there is
    // no private folder or `folder` cannot be looked at.
    static QString LockFileFor(const QString& folder);
    // Why the lock is not held; empty while it is.
    const QString& problem() const { return mProblem; }

private:
    posix::UniqueFd mFd;
    QString mProblem;
};

}  // namespace vennamor
