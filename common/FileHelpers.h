#pragma once

#include <QByteArray>
#include <QString>

// True when the last-modification time of `path` can be read (a file, a folder, any
// entry); false for a missing, empty or malformed path and on any failure.
bool FileExists(const QString& path);

// Lets waiting events run once, then writes `bytes` to a new file at `path` unless
// something is there already. The file is created exclusively and never through a
// symbolic link. Failures throw AppError with the system's description.
void SaveBytesIfMissing(const QByteArray& bytes, const QString& path);

// Deletes the file at `path`; every failure is ignored.
void DeleteFileQuietly(const QString& path);
