#include "OfficeConnect.h"

#include "UnoStrings.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/Exception.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// What the attempt's thread and the caller share: the thread may outlive the caller.
struct Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;  // the deadline has passed: whatever comes later is closed
    Reference<connection::XConnection> connection;
    Connected result;
};

// Connects and asks the office for its desktop. The connection is handed to the
// attempt as soon as it exists, so that a caller past its deadline can close it.
Reference<frame::XDesktop2> ReachDesktop(Attempt& attempt, const Reference<uno::XComponentContext>& local,
                                         const QString& pipeName)
{
    const Reference<connection::XConnector> connector = connection::Connector::create(local);
    const Reference<connection::XConnection> connection =
        connector->connect(ToOU(QStringLiteral("pipe,name=%1").arg(pipeName)));
    {
        std::lock_guard<std::mutex> lock(attempt.mutex);
        attempt.connection = connection;
        if (attempt.abandoned) {
            connection->close();
        }
    }
    const Reference<bridge::XBridge> bridge(
        bridge::BridgeFactory::create(local)->createBridge(OUString(), "urp", connection, nullptr),
        uno::UNO_SET_THROW);
    const Reference<uno::XComponentContext> remote(bridge->getInstance("StarOffice.ComponentContext"),
                                                   UNO_QUERY_THROW);
    return frame::Desktop::create(remote);
}

// The attempt's thread: its outcome goes to the attempt, whoever still waits for it.
void RunAttempt(const std::shared_ptr<Attempt>& attempt, const Reference<uno::XComponentContext>& local,
                const QString& pipeName)
{
    Connected result;
    try {
        result.desktop = ReachDesktop(*attempt, local, pipeName);
    } catch (const connection::NoConnectException&) {
        // Not listening yet.
    } catch (const uno::Exception& e) {
        result.error = FromOU(e.Message);
    }
    std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->result = result;
    attempt->done = true;
    attempt->finished.notify_all();
}

}  // namespace

Connected Connect(const Reference<uno::XComponentContext>& local, const QString& pipeName,
                  std::chrono::steady_clock::time_point deadline)
{
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, local, pipeName] { RunAttempt(attempt, local, pipeName); }).detach();

    std::unique_lock<std::mutex> lock(attempt->mutex);
    if (attempt->finished.wait_until(lock, deadline, [&] { return attempt->done; })) {
        return attempt->result;
    }
    attempt->abandoned = true;
    const Reference<connection::XConnection> connection = attempt->connection;
    lock.unlock();
    if (connection.is()) {
        try {
            connection->close();
        } catch (const uno::Exception&) {
        }
    }
    // The thread ends on its own once the closed connection fails its call.
    return Connected();
}

}  // namespace vennamor
