#pragma once

#include <QCursor>
#include <optional>

class QWidget;

namespace vennamor {

// A window's pointer, numbered as the program's windows use it.
enum class MousePointer { Default = 0, Hourglass = 11, Custom = 99 };

// Gives `window` the cursor for `pointer`: the arrow, the wait cursor, or the custom
// picture (the arrow when no picture was loaded).
void ApplyPointer(QWidget* window, MousePointer pointer, const std::optional<QCursor>& custom);

}  // namespace vennamor
