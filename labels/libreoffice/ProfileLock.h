#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace vennamor {

// A private office profile: numbered folders under the user's cache folder, each
// guarded by a lock file, so two running copies of the program never share one
// while later starts reuse an existing profile (a new one costs extra seconds). The
// folder they lie in is the user's alone (0700), and is refused when it is not.
class ProfileLock {
public:
    // Takes the first free profile. Throws std::runtime_error when none can be had.
    ProfileLock();
    QString folder() const { return mFolder; }
    // The office's own temporary folder, inside the profile and as private as it:
    // emptied and made anew (0700) each time the profile is taken.
    QString tempFolder() const { return mFolder + QStringLiteral("/tmp"); }

private:
    void makeTempFolder() const;

    QString mFolder;
    std::unique_ptr<QLockFile> mLock;
};

}  // namespace vennamor
