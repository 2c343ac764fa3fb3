#pragma once

#include <QByteArray>

namespace vennamor {

// The private memory (not shared with any other process), in KiB, of this user's
// processes whose command line holds `mark` (an office's private pipe name: its
// launcher and soffice.bin), from their /proc entries. -1 when none is found.
long OfficeMemoryKiB(const QByteArray& mark);

}  // namespace vennamor
