/*
 * Adds keyboard ways to work a window: shortcuts as actions, Enter on buttons, focus at the start
 * of the tab order, and the menu key's request. Two of them are event filters, each a child of the
 * widget it watches, so they go when it goes. Presses by Enter pass through PressIfUsable, and the
 * focus start is found by TabStart.
 */
#include "widgets/Keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QShowEvent>
#include <QWidget>

#include <utility>

namespace vennamor {

namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A key held down presses once; its repeats go on to the button.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat())
            return false;
        // Enter with Ctrl or Alt is another key's business.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // The cast holds because PressOnEnter installs the filter on buttons only.
        PressIfUsable(static_cast<QAbstractButton*>(watched));
        return true;
    }
};

// The first showing only sets mShownBefore; a later one sets mPending, which the next activation
// uses up. Activations in between, as when the user switches windows, leave the focus alone.
class TabStartOnShow : public QObject {
public:
    TabStartOnShow(QWidget* window, QWidget* first) : QObject(window), mWindow(window), mFirst(first) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != mWindow)
            return false;
        // Spontaneous events come from the window system, as on the return from being minimised.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            mPending = mShownBefore;
            mShownBefore = true;
        } else if (event->type() == QEvent::WindowActivate && mPending) {
            mPending = false;
            // After the window's own activation handling, which may set up what
            // can take the focus.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Looked up when the queued call runs, so widgets enabled during activation
                    // count.
                    if (QWidget* start = TabStart(mFirst))
                        start->setFocus(Qt::TabFocusReason);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* mWindow;
    QWidget* mFirst;
    bool mShownBefore = false;
    bool mPending = false;
};

}  // namespace

QAction* AddWindowKeys(QWidget* window, const QList<QKeySequence>& keys, std::function<void()> act)
{
    auto* action = new QAction(window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, window, [act = std::move(act)] { act(); });
    return action;
}

void PressIfUsable(QAbstractButton* button)
{
    // Null is allowed and does nothing.
    if (button && button->isVisible() && button->isEnabled())
        button->click();
}

void PressOnEnter(QAbstractButton* button)
{
    button->installEventFilter(new EnterPresses(button));
}

void FocusTabStartWhenShownAgain(QWidget* window, QWidget* first)
{
    window->installEventFilter(new TabStartOnShow(window, first));
}

void OpenMenuOfFocus(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    if (!focus || !focus->isEnabled())
        return;
    // Where Qt puts the Menu key's request.
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QCoreApplication::sendEvent(focus, &request);
}

// The focus chain is a ring that also holds the window itself, which is passed over; the search
// ends on coming back to `first`. Visibility is judged relative to the window, so it works while
// that is hidden.
QWidget* TabStart(QWidget* first)
{
    QWidget* window = first->window();
    QWidget* w = first;
    do {
        if (w != window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window))
            return w;
        w = w->nextInFocusChain();
    } while (w && w != first);
    return nullptr;
}

}  // namespace vennamor
