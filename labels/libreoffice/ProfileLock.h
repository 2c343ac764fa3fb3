#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// A private office profile: numbered folders under the user's cache folder, each
// guarded by a lock file, so two running copies of the program never share one
// while later starts reuse an existing profile (a new one costs extra seconds).
class ProfileLock {
public:
    // Takes the first free profile. Throws std::runtime_error when none can be had.
    ProfileLock();
    QString folder() const { return mFolder; }

private:
    QString mFolder;
    std::unique_ptr<QLockFile> mLock;
};
