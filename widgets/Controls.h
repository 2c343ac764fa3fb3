#pragma once

#include "common/TwipRect.h"

#include <QFont>
#include <QString>

class QPushButton;
class QScrollBar;
class QWidget;

namespace vennamor {

// The font of both windows, which their frames and boxes inherit: Arial 9 pt bold.
QFont WindowFont();
// The push buttons' font: Arial 11.25 pt bold.
QFont ButtonFont();

// A push button of either window, placed at `rect`: the button font, a white face on
// the whole of its rectangle whatever colour the window takes, black text on it
// whatever the system's colours, and moves reported without a button held, for the
// hand pointer.
// Return and Enter press it when it has the focus, as Space does.
QPushButton* MakePushButton(QWidget* parent, const QString& caption, const TwipRect& rect);

// A scroll bar that shows when it has the focus, whatever the style draws.
QScrollBar* NewScrollBar(Qt::Orientation orientation, QWidget* parent);

}  // namespace vennamor
