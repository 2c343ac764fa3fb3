/*
 * Defines the labels layer's one log category.
 */
#include "labels/Logging.h"

namespace vennamor {

// Debug lines stay off unless a logging rule enables them.
Q_LOGGING_CATEGORY(LabelsLog, "vennamor.labels", QtInfoMsg)

}  // namespace vennamor
