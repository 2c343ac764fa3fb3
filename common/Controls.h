#pragma once

#include "common/TwipRect.h"

#include <QFont>
#include <QString>

class QPushButton;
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
QPushButton* MakePushButton(QWidget* parent, const QString& caption, const TwipRect& rect);

}  // namespace vennamor
