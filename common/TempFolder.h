#pragma once

#include <QString>

// The folder for the program's temporary files: the value of TEMP when it is set
// and not empty; otherwise the user's private folder "vennamor-<uid>" (mode 0700)
// under QDir::tempPath(), created when missing. Throws AppError when that folder
// cannot be made or is not the user's own or is a symbolic link.
QString TempFolder();

// TempFolder() followed directly by "/" and `name`.
QString TempFilePath(const QString& name);
