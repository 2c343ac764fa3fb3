#pragma once

#include <QRegularExpression>
#include <QString>

namespace vennamor {

// The names of the files a generation run keeps in the temporary folder, and of the
// notes the private folder keeps about them. They are written here once: the run
// makes files under them, and the clean-up of an earlier run's leftovers finds them
// by the same names.
namespace RunFileNames {

// The copy of the label template that the office opens.
inline const QString kTemplateCopy = QStringLiteral("template.dot");
// The picture of the document's first page.
inline const QString kSnapshot = QStringLiteral("temp.bmp");

// A document's name: the prefix, kDocumentDigits digits from 1 to 9, the suffix.
inline const QString kDocumentPrefix = QStringLiteral("tavrik");
constexpr int kDocumentDigits = 8;
inline const QString kDocumentSuffix = QStringLiteral(".doc");

// In the private folder: the lock of a temporary folder, and the note that a run made
// a file ("<prefix><device>-<inode>" of the folder, then "-<name>" for a note).
inline const QString kFolderLockPrefix = QStringLiteral("lock-");
inline const QString kMadeNotePrefix = QStringLiteral("made-");

// Matches a document's name, as the run draws it, whole.
const QRegularExpression& DocumentPattern();

// The lock file the office makes beside a document it has open: ".~lock.<name>#".
QString OfficeLockName(const QString& documentName);
// The same beside the document at `path`.
QString OfficeLockPath(const QString& path);
// Matches the office's lock file of a document of ours whole; its first capture is
// the document's name.
const QRegularExpression& OfficeLockPattern();

}  // namespace RunFileNames

}  // namespace vennamor
