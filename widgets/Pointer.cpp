/*
 * Maps a pointer choice to a Qt cursor set directly on the given widget.
 */
#include "widgets/Pointer.h"

#include <QWidget>

namespace vennamor {

void ApplyPointer(QWidget* window, MousePointer pointer, const std::optional<QCursor>& custom)
{
    switch (pointer) {
    case MousePointer::Hourglass:
        window->setCursor(Qt::WaitCursor);
        break;
    case MousePointer::Custom:
        window->setCursor(custom ? *custom : QCursor(Qt::ArrowCursor));
        break;
    case MousePointer::Default:
        // Set explicitly, since after unsetCursor a child widget would show its parent's cursor
        // instead.
        window->setCursor(Qt::ArrowCursor);
        break;
    }
}

}  // namespace vennamor
