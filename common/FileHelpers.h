#pragma once

#include <QByteArray>
#include <QString>

namespace vennamor {

// True when the last-modification time of `path` can be read (a file, a folder, any
// entry); false for a missing, empty or malformed path and on any failure.
bool FileExists(const QString& path);

// Creates an empty file at `path` exclusively, never through a link, for the user
// alone (0600). False when something is there already; throws AppError with the
// system's description for any other failure.
bool CreateNewFile(const QString& path);

// Lets waiting events run once, then writes `bytes` to a new file at `path` unless
// something is there already. The file is created exclusively and never through a
// symbolic link. Failures throw AppError with the system's description.
void SaveBytesIfMissing(const QByteArray& bytes, const QString& path);

// Writes `bytes` to a new file beside `path` and renames it into place, so that what
// is at `path` (an older file, a link) is replaced as a directory entry, never written
// through, and no cut-off file is ever found under the name. The new file is the
// user's alone (0600). Failures throw AppError with the system's description (a full
// disk says so), and nothing of the attempt is left behind.
void ReplaceFileWith(const QByteArray& bytes, const QString& path);

// Copies the file at `from` to `to` whole, as a careful editor saves: the copy is
// written beside the target and on disk before the target is touched, so a failure
// leaves what was there as it was and never a cut-off file. It then replaces the
// target atomically, keeping the old file's owner and group (as far as the system
// lets this user set them), its extended attributes (the ACL among them) and its
// permission bits. A file with other hard links is written in place instead, so
// that every name shows the new content, and so is a file that may be written in a
// folder that takes no new entry from this user; the room for it is claimed before
// its first byte changes, so a full disk leaves it as it was. A symbolic link at
// `to` is followed, and the file it names is the one written. A target that is
// neither missing nor a regular file (a named pipe, a socket, a device, a folder)
// is refused, naming what it is, and is neither opened nor replaced. Failures throw
// AppError with the failing call's own description (strerror), and nothing of the
// attempt is left behind; only a write in place that fails after its room was
// claimed (an I/O error) can leave the file cut off, and its message says so.
void CopyWholeFile(const QString& from, const QString& to);

// The same from the file open as `source` (read from its start by offset; its
// position is left alone), whatever its name leads to now; `sourceName` names it in
// messages.
void CopyWholeFile(int source, const QString& sourceName, const QString& to);

// Throws the refusal CopyWholeFile gives when `path` (its links followed) names
// something that is neither missing nor a regular file; so that a save that first
// makes what it writes (a PDF) can refuse before that work.
void CheckSaveTarget(const QString& path);

// Deletes the file at `path`; every failure is ignored.
void DeleteFileQuietly(const QString& path);

}  // namespace vennamor
