#pragma once

#include "common/WhyNot.h"

#include <QString>

namespace vennamor {

// Why a run must not write what is at `path`, one of the run's own names in the
// temporary folder: another user's file, a link or a file with other names there
// (WhyNotToUse), or a file of the user's own that no run of the program made, which
// is left as it is. Empty when nothing is there or a run made what is.
WhyNot WhyNotRunsToWrite(const QString& path);

}  // namespace vennamor
