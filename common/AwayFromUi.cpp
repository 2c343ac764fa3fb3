/*
 * Moves work to a worker thread while the UI thread keeps handling events, then rethrows there
 * what the work threw.
 */
#include "common/AwayFromUi.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

namespace vennamor {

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
            error = std::current_exception();
        }
        // Set before the wake-up, so that the loop, once woken, finds it true and does not wait
        // again.
        done = true;
        dispatcher->wakeUp();
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // Joined before the error is read and before the locals the worker refers to go away.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace vennamor
