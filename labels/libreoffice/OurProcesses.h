#pragma once

#include <QByteArray>
#include <QList>

namespace vennamor {

// A file of the process's /proc folder, whole; empty when it cannot be read.
QByteArray ReadProcFile(qint64 pid, const char* name);

// The processes of this user other than this one, by the owner of their /proc
// folder.
QList<qint64> OurOtherProcesses();

}  // namespace vennamor
