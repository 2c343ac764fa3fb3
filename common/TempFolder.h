#pragma once

#include "common/AppError.h"
#include "common/WhyNot.h"
#include "common/posix/UniqueFd.h"

#include <QString>

#include <sys/stat.h>

namespace vennamor {

// Thrown by TempFolder() when TEMP is unset or empty and no private folder can be
// had at all: the description names each place tried and why it failed.
class NoPrivateFolderError : public AppError {
public:
    using AppError::AppError;
};

// The folder for the program's temporary files: the value of TEMP when it is set
// and not empty, a relative one taken from the working folder the program started
// in (whatever it is now); otherwise a private folder of this user (ours, a real
// folder, mode 0700). That is "vennamor-<uid>" under SystemTempFolder(), created when
// missing; when that name is taken by something else, "$XDG_RUNTIME_DIR/vennamor";
// when the session has none or it is not usable either, a folder made with mkdtemp
// for this process, kept for the process's lifetime and removed at its end when
// empty.
// Throws AppError when TEMP names something that is not a folder (a missing path is
// returned as it is: creating a file there fails and says so, naming the path) or a
// folder that others may change (WhyOthersMayChange), and NoPrivateFolderError when
// no private folder can be had.
QString TempFolder();

// The system's temporary folder for this process: TMPDIR when it names a folder, by
// an absolute path, that this user can make files in; otherwise /tmp, never a
// relative or empty path (which would put the files at the root or in the working
// folder).
QString SystemTempFolder();

// Why SystemTempFolder() passes TMPDIR over; empty when TMPDIR is unset or usable.
WhyNot WhyNotTmpDir();

// At start-up, before anything asks for a temporary folder: when TMPDIR is set but
// cannot be used, it is set to /tmp for the whole process and the offices it starts,
// and one line on standard error says why.
void SettleTmpDir();

// TempFolder() followed directly by "/" and `name`.
QString TempFilePath(const QString& name);

// Why others could replace what is in `folder` between a check and a use: empty when
// every folder on its way from the root (links resolved, and the folders the links
// are in) belongs to this user or root and is writable by nobody else, or is sticky,
// and every link on the way is the user's or root's (posix::WalkToFolder). Group
// write counts as others' write unless the group is the user's own private one
// (named as the user, the user's primary group, no other members). Missing folders
// are no reason: nothing can be swapped in what does not exist.
WhyNot WhyOthersMayChange(const QString& folder);

// The private folder of this user that the program keeps its own records and folders
// in: the one TempFolder() gives when TEMP is unset.
QString PrivateTempFolder();

// True when `folder` is the folder that mkdtemp made for this process alone (no
// other private folder could be had): no other copy can know it.
bool IsProcessFolder(const QString& folder);

// True when `folder` is PrivateTempFolder() (the same folder, however named): nobody
// but the program puts files there.
bool IsPrivateTempFolder(const QString& folder);

// A folder of this run inside PrivateTempFolder(), "<prefix>-XXXXXX", removed with
// everything in it when the object goes. While it lives a lock on it tells
// RemoveDeadRunFolders() that its process is alive.
class RunFolder {
public:
    explicit RunFolder(const QString& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool isValid() const { return mFd.isOpen(); }
    const QString& errorString() const { return mError; }
    QString path() const { return mPath; }
    QString filePath(const QString& name) const { return mPath + QLatin1Char('/') + name; }

private:
    posix::UniqueFd mFd;
    QString mPath;
    QString mError;
};

// At start-up: removes what killed copies of the program left of their own folders:
// RunFolders in the private folder, and the per-process folders made when no private
// folder could be had. A folder whose process is alive is kept.
void RemoveDeadRunFolders();

// Why the file described by `st` is not one the program may use as its own in the
// temporary folder: empty when it is a regular file of this user with no other
// name; otherwise the reason, e.g. "it is a symbolic link".
WhyNot WhyNotOwnFile(const struct stat& st);

// Why what is at `path` (links not followed) must be neither used nor written
// through: empty when nothing is there or it is the user's own regular file.
WhyNot WhyNotToUse(const QString& path);

}  // namespace vennamor
