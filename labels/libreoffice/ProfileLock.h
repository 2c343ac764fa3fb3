#pragma once

#include "common/posix/UniqueFd.h"

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

namespace vennamor {

// A private office profile: numbered folders under the user's cache folder, each
// guarded by a lock file, so two running copies of the program never share one
// while later starts reuse an existing profile (a new one costs extra seconds). The
// folder they lie in is the user's alone (0700), and is refused when it is not; none
// of the folders above it may be changed by anyone but the user or root (see
// SafeFolder), and it is used by its real path.
//
// A cache that cannot hold a profile (read-only, full, not a folder, or in a folder
// that others could swap) does not stop the program: its offices then keep their
// profiles in the session's private runtime folder ($XDG_RUNTIME_DIR/Karvento/
// Vennamor), else in a private folder under the system's temporary folder, both held
// to the same checks, and standard error says so once.
//
// Each profile's folder is named "profile-N-<key>", the key sixteen random hex
// digits drawn when the folder is made: the office names its single-instance pipe
// after the profile's path, where every user may look, so nobody who cannot list
// our folder can work that name out and put something there first. An older
// version's "profile-N" that no office holds is renamed so, and kept as it is.
class ProfileLock {
public:
    // Why a profile's folder cannot serve now (empty: it can), asked of each profile
    // taken before it is given out; one that cannot is passed over for the next.
    using Refusal = std::function<QString(const QString& folder)>;

    // Takes the first free profile that `refusal` lets serve. Throws
    // std::runtime_error when none can be had.
    explicit ProfileLock(Refusal refusal = {});
    QString folder() const { return mFolder; }
    // The office's own temporary folder, inside the profile and as private as it:
    // emptied and made anew (0700) each time the profile is taken.
    QString tempFolder() const { return mFolder + QStringLiteral("/tmp"); }
    // The office's cache of the machine's shared extensions, which it otherwise makes
    // below its installation (/var/spool/libreoffice on Debian): an office run as
    // root makes that folder its own alone (0700), and every other user's office
    // then fails to start. Made by the office inside the profile, private as it.
    QString sharedExtensionsFolder() const { return mFolder + QStringLiteral("/shared-extensions"); }

    // Moves the profile's folder aside, kept whole under a name that says when and
    // why ("profile-1-<key>.broken-20261218-213000"), and puts a new one in its place;
    // of those set aside earlier, only the newest few are kept. The
    // lock stays ours throughout, so no other office of ours is using either. Gives
    // the folder's new path; empty when nothing was moved: the profile holds nothing
    // an office made yet (so it cannot be what failed), or it could not be moved.
    QString setAside();
    // Undoes setAside(): the new folder goes, the one set aside comes back.
    void putBack();

    // A descriptor of the profile's folder with an exclusive flock on it, for the
    // office's processes to keep open (see OfficeProcess::start): the lock file
    // names only this process, so once it has ended another copy could take the
    // profile while the office started with it is still ending; the flock lasts
    // until the last of them has gone. A profile whose flock is taken is waited for
    // while those offices end (left ones are ended, see EndLeftOfficesHolding), and
    // passed over as in use when they do not.
    int holdFd() const { return mHold.get(); }

private:
    // Takes a profile in `base`/`below`, making what is missing of `below` (and of
    // `base` with `makeBase`).
    void take(const QString& base, const QString& below, bool makeBase);
    // Takes profile `n` in `root` when it is free and may serve.
    bool takeNumber(const QString& root, int n);
    void makeTempFolder() const;

    Refusal mRefusal;
    QString mFolder;
    QString mSetAside;  // where setAside() put the old folder, until putBack()
    std::unique_ptr<QLockFile> mLock;
    posix::UniqueFd mHold;
    posix::UniqueFd mSetAsideHold;  // the folder set aside, held until putBack()
};

}  // namespace vennamor
