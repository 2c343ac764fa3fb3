#pragma once

#include <QLoggingCategory>

namespace vennamor {

// The labels layer's lines, "vennamor.labels" (see common/Logging.h).
Q_DECLARE_LOGGING_CATEGORY(LabelsLog)

}  // namespace vennamor
