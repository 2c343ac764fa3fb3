#pragma once

#include <QByteArray>
#include <QString>

namespace vennamor {

// True when the last-modification time of `path` can be read (a file, a folder, any
// entry); false for a missing, empty or malformed path and on any failure.
bool FileExists(const QString& path);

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

// Deletes the file at `path`; every failure is ignored.
void DeleteFileQuietly(const QString& path);

}  // namespace vennamor
