#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

namespace vennamor {

// Keys that stand for what a window's buttons and close box do, with no control of
// their own. Every key goes through the same gates as a click: a window whose input
// is held back (a run, an office call, a box on top) never sees it.

// An action on `window` for `keys`, alive while the window has the focus, that runs
// `act`. Owned by the window.
QAction* AddWindowKeys(QWidget* window, const QList<QKeySequence>& keys, std::function<void()> act);

// Presses `button` as a click would, only when a click could: shown and enabled.
void PressIfUsable(QAbstractButton* button);

// Return and Enter press the button that has the focus, as Space does.
void PressOnEnter(QAbstractButton* button);

// Each time `window` is shown again by the program (not at the first showing and not
// when it comes back from being minimised), the focus goes to the start of its tab
// order, `first` or the next stop after it that can take the focus, once the window
// is active, and shows there as after a Tab.
void FocusTabStartWhenShownAgain(QWidget* window, QWidget* first);

// The menu of the widget in `window` that has the focus, opened as the Menu key opens
// it: a context-menu request from the keyboard.
void OpenMenuOfFocus(QWidget* window);

// `first`, or the first widget after it in its window's tab order, that can take the
// focus now; none when no widget can.
QWidget* TabStart(QWidget* first);

}  // namespace vennamor
