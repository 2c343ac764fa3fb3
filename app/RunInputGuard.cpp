#include "app/RunInputGuard.h"

#include "common/ErrorReport.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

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
    for (Held& held : mHeld) {
        auto* widget = qobject_cast<QWidget*>(held.receiver.data());
        // A window the run has hidden meanwhile is no longer the one the user acted on.
        if (widget && widget->isVisible())
            QCoreApplication::postEvent(widget, held.event.release());
    }
    mHeld.clear();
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
    } else if (ErrorReportsAnswered() != mReportsBefore) {
        mHeld.push_back({widget, std::unique_ptr<QEvent>(event->clone())});
    }
    // An ignored close keeps the window open; ignored input goes nowhere else.
    event->ignore();
    return true;
}

}  // namespace vennamor
