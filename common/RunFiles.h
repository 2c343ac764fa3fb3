#pragma once

#include <QString>

namespace vennamor {

// The files a generation run keeps in the temporary folder: the template copy, the
// page picture and the document. The folder may be shared with other users (a TEMP
// of the user's choice), so a file there is used only when it is the user's own
// regular file (WhyNotOwnFile), and the run's leftovers are told apart from files
// that a live copy of the program still uses.

// Keeps the document at `path` held for as long as it exists: an open descriptor
// with a shared lock, so that RemoveLeftovers in any process leaves it alone while
// this process shows it. Holding again after the file at `path` was replaced holds
// the new one. Empty when held; otherwise why not, naming the path (the file is not
// the user's own, or cannot be opened).
QString HoldDocument(const QString& path);

// Lets go of the document at `path`: the preview that showed it has let it go, so it
// is a leftover from now on if it is still there. Its descriptor is closed, so that
// a deleted document takes no room and keeps no file system busy.
void ReleaseDocument(const QString& path);

// True when this process holds the file that `path` names now.
bool IsDocumentHeld(const QString& path);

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

// Opens the user's own regular file at `path` for reading, never through a link.
// The descriptor, or -1 with `why` set and `refused` telling a file that is there but
// not the user's own (another user's, a link, not a regular file) from one that
// cannot be opened at all.
int OpenOwnFile(const QString& path, QString& why, bool& refused);

// Deletes the run's file at `path` when a run of ours made it (IsMadeFile); anything
// else there (the user's own file, another user's, a link) is left where it is.
// Reports nothing.
void DeleteOwnFile(const QString& path);

// A descriptor of its own (a duplicate) of the document held under `path`: the file
// that was there when it was held, whatever `path` names now. -1 when nothing is
// held under `path` (never held, let go, or dropped once seen replaced). The caller
// closes it; it shares its position with the hold, so read it by offset.
int DuplicateHeldDocument(const QString& path);

// True when `path` names the file held under it now, as IsDocumentHeld says, but
// without letting go of a hold whose name leads elsewhere for the moment: a document
// moved away and back is the held one again.
bool HoldsDocumentAt(const QString& path);

}  // namespace vennamor
