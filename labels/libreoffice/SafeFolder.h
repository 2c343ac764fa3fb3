#pragma once

#include "common/posix/UniqueFd.h"

#include <QString>

namespace vennamor {

// A folder that nobody but the user (and root) can rename, replace or put a folder
// of their own in: every folder from "/" down to it is the user's or root's, and
// none may be changed by others unless it is sticky (as /tmp is, where others may
// only add names of their own). Each folder is reached by descriptor from the one
// above, without following a link at its name, so what was checked is what is used;
// as nobody else can change any of them afterwards, the folder's real path (links
// resolved) stays good for the office, which takes paths.
class SafeFolder {
public:
    // Reaches the absolute `path` from "/". With `makeMissing`, each folder that is
    // not there is made (0700 whatever the umask) and checked once made. A link on
    // the way is followed when it is the user's or root's in a folder checked as
    // above: then nobody else can point it elsewhere. Throws std::runtime_error naming
    // the folder and why it cannot be used.
    static SafeFolder Reach(const QString& path, bool makeMissing);

    int fd() const { return mFd.get(); }
    // The real path, without links.
    QString path() const { return mPath; }
    // The path of `name` in this folder.
    QString pathOf(const QString& name) const;
    // The user's own and changed by nobody else (not merely sticky).
    bool isOursAlone() const { return mOursAlone; }

private:
    SafeFolder(posix::UniqueFd fd, const QString& path, bool oursAlone);

    posix::UniqueFd mFd;
    QString mPath;
    bool mOursAlone = false;
};

}  // namespace vennamor
