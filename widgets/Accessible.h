#pragma once

#include <QAccessible>

class QWidget;

namespace vennamor {

// What assistive technologies (screen readers, through AT-SPI) are told about the
// program's own widgets: a window is a frame with its caption, a picture box has the
// role it is given and holds the boxes inside it directly (its inner area is no
// object of its own), and none of them claims to control the window that listens to
// its signals. Widgets of Qt's own kinds keep Qt's descriptions.

// Puts these descriptions in place; once is enough, more calls do nothing.
void UseAccessibleDescriptions();

// The role `widget` is described with, set before it is first described.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

}  // namespace vennamor
