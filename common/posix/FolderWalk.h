#pragma once

#include "common/posix/UniqueFd.h"

#include <QString>
#include <sys/stat.h>
#include <variant>

namespace vennamor::posix {

// Whose write to a folder counts as someone else's where the folder's group may write.
enum class GroupWrite {
    // Every group's: its members may change while what is kept below lasts.
    IsOthers,
    // Not that of the user's own private group (IsOwnPrivateGroup), whose write is
    // the user's alone.
    ExceptOwnGroup,
};

// What the walk does with the folders on its way.
enum class Reach {
    Look,              // looks only: searching a folder is enough, nothing is made
    Use,               // opens each folder for reading, so that it can be worked in
    UseMakingMissing,  // the same, making a missing folder (0700 whatever the umask)
};

// Why the walk did not reach the folder: the entry that stopped it and what is wrong
// with it, for the caller to say in its own words.
struct WalkStop {
    enum class Kind {
        NotAbsolute,     // the path given is relative
        Unreachable,     // `path` cannot be looked at or opened: `error` (ENOENT: missing)
        NotMade,         // `path` was missing and could not be made: `error`
        NotAFolder,      // `path` is something else, `st` says what
        OthersLink,      // `path` is a link of another user (`st`), who could point it elsewhere
        UnreadableLink,  // the link `path` cannot be read: `error`, 0 when it is too long
        TooManyLinks,    // more links on the way than the kernel follows in one path
        OpenToOthers,    // someone else could rename or replace the entries of `path` (`st`)
    };
    Kind kind = Kind::Unreachable;
    QString path;
    int error = 0;
    struct stat st {};
    // For OpenToOthers: the folder is another user's (who may always rename in it),
    // and/or others may write it and it has no sticky bit.
    bool othersOwn = false;
    bool othersWrite = false;
};

// The folder the walk reached, open.
struct WalkedFolder {
    UniqueFd fd;
    QString path;            // its real path, without links
    bool oursAlone = false;  // the user's own, and written by nobody else (not merely sticky)
};

// Reaches the absolute `path` from "/", each folder by descriptor from the one above
// and never through a link at its own name, so that what is checked is what is used.
// Every folder on the way, "/" and the last included, must be the user's or root's
// and, unless it is sticky (as /tmp, where others may only add names of their own),
// written by nobody else; `groupWrite` says whose group write counts. A link on the
// way is followed when it is the user's or root's: in a folder that passed, nobody
// else can point it elsewhere. ".." goes back to the folder above the one reached,
// never to a link's own folder.
std::variant<WalkedFolder, WalkStop> WalkToFolder(const QString& path, GroupWrite groupWrite, Reach reach);

}  // namespace vennamor::posix
