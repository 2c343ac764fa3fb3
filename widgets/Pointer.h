#pragma once

#include "common/MousePointer.h"

#include <QCursor>
#include <optional>

class QWidget;

namespace vennamor {

// Gives `window` the cursor for `pointer`: the arrow, the wait cursor, or the custom
// picture (the arrow when no picture was loaded).
void ApplyPointer(QWidget* window, MousePointer pointer, const std::optional<QCursor>& custom);

}  // namespace vennamor
