#pragma once

#include "common/WhyNot.h"
#include "common/posix/UniqueFd.h"

#include <QString>
#include <QStringList>

namespace vennamor {

// The files a generation run keeps in the temporary folder: the template copy, the
// page picture and the document. The folder may be shared with other users (a TEMP
// of the user's choice), so a file there is used only when it is the user's own
// regular file (WhyNotOwnFile), and the run's leftovers are told apart from files
// that a live copy of the program still uses.

// Removes the leftovers of earlier runs of this user from `folder`: the template
// copy and the page picture, "tavrik<digits>.doc" documents that no live process
// holds, and the office's lock files of documents that are not there any more. Only
// files that a run of ours made (RecordMadeFile) and that are still as recorded are
// removed. Call it only while holding the folder's lock, when no other run can be
// using these names. Returns the user's own documents and lock files at those names
// that no run of ours made, each one only the first time this process meets it (the
// template copy's and the page picture's steps report theirs themselves).
QStringList RemoveLeftovers(const QString& folder);

// Notes in the private folder that a run of ours made the file at `path` as it is
// now (device, inode, size and time of change): only such a file is ever removed
// by a run. Nothing is noted for a file that is not the user's own regular one.
void RecordMadeFile(const QString& path);

// True when the file at `path` is one that a run of ours made and is as noted.
bool IsMadeFile(const QString& path);

// The user's own regular file at `path` opened for reading, never through a link.
struct OwnFile {
    posix::UniqueFd fd;  // not open when not opened; then `whyNot` says why
    WhyNot whyNot;
    // Set when the file is there but is not the user's own (another user's, a link,
    // not a regular file), clear when it cannot be opened at all.
    bool refused = false;
};
OwnFile OpenOwnFile(const QString& path);

// Deletes the run's file at `path` when a run of ours made it (IsMadeFile); anything
// else there (the user's own file, another user's, a link) is left where it is.
// Reports nothing.
void DeleteOwnFile(const QString& path);

}  // namespace vennamor
