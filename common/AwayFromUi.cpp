/*
 * Moves work to a worker thread while the UI thread pumps events, then joins it and rethrows its
 * exception.
 */
#include "common/AwayFromUi.h"
#include "common/ProgramEnd.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

namespace vennamor {

namespace {
int gWaits = 0;  // nested waits of the UI thread, touched only there
}

bool WaitingAwayFromUi()
{
    return gWaits > 0;
}

void RunAwayFromUi(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!app || !dispatcher || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread function would terminate the program.
            error = std::current_exception();
        }
        // Set before the wake-up; otherwise the UI loop could wake, still see false and sleep
        // again.
        done = true;
        dispatcher->wakeUp();
    });
    ++gWaits;
    while (!done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    // A timer fired during the wait may start another; its end takes 2 to 1 and ends nothing.
    if (--gWaits == 0)
        EndProgramIfAsked();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace vennamor
