#include "app/RunInputGuard.h"

#include "common/ErrorReport.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace vennamor {

namespace {

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The input that is kept after an error box: clicks, wheel turns and keys.
bool IsKept(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

struct Kept {
    QPointer<QWidget> receiver;
    std::unique_ptr<QEvent> event;
};

// Delivers what was kept in its order. Keys go where they went, or to the box that a
// click before them gave the focus (a click handed on later moves no focus itself).
void Deliver(std::vector<Kept>& kept)
{
    QPointer<QWidget> clicked;
    for (Kept& k : kept) {
        QWidget* widget = k.receiver;
        // A window the run has hidden meanwhile is no longer the one the user acted on.
        if (!widget || !widget->isVisible())
            continue;
        const QEvent::Type type = k.event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && clicked)
            widget = clicked;
        if (type == QEvent::MouseButtonPress && (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            widget->setFocus(Qt::MouseFocusReason);
            clicked = widget;
        }
        QCoreApplication::sendEvent(widget, k.event.get());
    }
}

}  // namespace

RunInputGuard::RunInputGuard() : mReportsBefore(ErrorReportsAnswered())
{
    QCoreApplication::instance()->installEventFilter(this);
}

RunInputGuard::~RunInputGuard()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool RunInputGuard::finish()
{
    // The office calls left user input queued in the window system; it is taken in
    // here, while the guard still drops it.
    QCoreApplication::processEvents();
    mActive = false;
    deliverHeld();
    return mCloseAsked;
}

void RunInputGuard::deliverHeld()
{
    if (mHeld.empty())
        return;
    auto kept = std::make_shared<std::vector<Kept>>();
    for (Held& held : mHeld)
        kept->push_back({held.receiver, std::move(held.event)});
    mHeld.clear();
    // From the event loop, once the run's handler has returned: a click on Start then
    // begins a run of its own, not one inside this one.
    QTimer::singleShot(0, QCoreApplication::instance(), [kept] { Deliver(*kept); });
}

bool RunInputGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!mActive)
        return false;
    const QEvent::Type type = event->type();
    const bool closeRequest = type == QEvent::Close && event->spontaneous();
    if (!closeRequest && !IsUserInput(type))
        return false;
    // A key shortcut goes to the action that owns it, which is no widget (the
    // preview's Ctrl+P would open the print dialog once the page is up).
    if (!watched->isWidgetType()) {
        if (type != QEvent::Shortcut || QApplication::activeModalWidget())
            return false;
        return true;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (QWidget* box = QApplication::activeModalWidget(); box && (box == widget || box->isAncestorOf(widget)))
        return false;
    if (closeRequest) {
        if (!widget->isWindow())
            return false;
        mCloseAsked = true;
    } else if (IsKept(type) && ErrorReportsAnswered() != mReportsBefore) {
        mHeld.push_back({widget, std::unique_ptr<QEvent>(event->clone())});
        // Accepted, so that it is not offered to the widget's parents as well.
        event->accept();
        return true;
    }
    // An ignored close keeps the window open; ignored input goes nowhere else.
    event->ignore();
    return true;
}

}  // namespace vennamor
