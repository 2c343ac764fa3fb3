#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vennamor {

// What is in `folder` by name, hidden entries and folders included: the office leaves
// its lock file ".~lock.<name>#" beside a document it had open.
QStringList FilesIn(const QString& folder);

// Runs `f` and gives the AppError's description; empty when nothing was thrown,
// and says so when something other than an AppError was.
QString ErrorOf(const std::function<void()>& f);

// A file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

}  // namespace vennamor
