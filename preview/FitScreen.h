#pragma once

#include <QRect>
#include <QSize>

namespace vennamor {

// How a control of the preview follows the window when the window gives up room on
// a small screen: per pixel given up across (x) and down (y), the share its left and
// top move by and its width and height lose.
struct FitShare {
    double moveX = 0;
    double moveY = 0;
    double loseWidth = 0;
    double loseHeight = 0;
};

// The pixels across and down that a window `laidOut` large (its frame `frame` around
// it) gives up to fit into `room`: none when it fits, else what is missing, but no
// more than `spare`, the most its page area can lose.
QSize ShrinkToFit(const QSize& laidOut, const QSize& frame, const QSize& room, const QSize& spare);

// The place of a control laid out at `laidOut` in a window that gave up `shrink`.
QRect FittedRect(const QRect& laidOut, const FitShare& share, const QSize& shrink);

// The top-left of a window frame `outer` large placed at `at`, moved as little as
// it takes to lie inside `area` (to its top-left corner when it cannot).
QPoint InsideArea(const QPoint& at, const QSize& outer, const QRect& area);

}  // namespace vennamor
