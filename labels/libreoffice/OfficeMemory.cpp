#include "OfficeMemory.h"

#include "OurProcesses.h"

#include <algorithm>

namespace vennamor {

namespace {

// The memory a process holds for itself alone (the private lines of its
// smaps_rollup), in KiB; -1 when it cannot be read. Unlike its proportional share,
// this does not move with how many other offices share the libraries.
long PrivateKiB(qint64 pid)
{
    long total = -1;
    for (const QByteArray& line : ReadProcFile(pid, "smaps_rollup").split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            total =
                std::max(total, 0L) + line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

}  // namespace

long OfficeMemoryKiB(const QByteArray& mark)
{
    if (mark.isEmpty())
        return -1;
    long total = -1;
    // Another user's process with the same words is none of ours.
    for (const qint64 pid : OurOtherProcesses()) {
        if (!ReadProcFile(pid, "cmdline").contains(mark))
            continue;
        const long own = PrivateKiB(pid);
        if (own >= 0)
            total = std::max(total, 0L) + own;
    }
    return total;
}

}  // namespace vennamor
