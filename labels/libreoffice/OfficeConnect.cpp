/*
 * Reaches a running office through its named pipe in one attempt and gives back either its desktop
 * or the reason for the failure. The local component context supplies the connector and the bridge
 * factory; the bridge then yields the office's own context, from which the desktop is made. UNO
 * exceptions stop here and become the fields of the result.
 */
#include "OfficeConnect.h"

#include "UnoStrings.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/Exception.hpp>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

// Connects and asks the office for its desktop.
Reference<frame::XDesktop2> ReachDesktop(const Reference<uno::XComponentContext>& local,
                                         const QString& pipeName)
{
    const Reference<connection::XConnector> connector = connection::Connector::create(local);
    const Reference<connection::XConnection> connection =
        connector->connect(ToOU(QStringLiteral("pipe,name=%1").arg(pipeName)));
    // An empty bridge throws here because of UNO_SET_THROW, so the call on it below never meets a
    // null reference.
    const Reference<bridge::XBridge> bridge(
        bridge::BridgeFactory::create(local)->createBridge(OUString(), "urp", connection, nullptr),
        uno::UNO_SET_THROW);
    const Reference<uno::XComponentContext> remote(bridge->getInstance("StarOffice.ComponentContext"),
                                                   UNO_QUERY_THROW);
    return frame::Desktop::create(remote);
}

}  // namespace

Connected Connect(const Reference<uno::XComponentContext>& local, const QString& pipeName)
{
    Connected result;
    // NoConnectException derives from uno::Exception, so its handler has to come first; otherwise
    // an office that is not listening yet would be reported as an error.
    try {
        result.desktop = ReachDesktop(local, pipeName);
    } catch (const connection::NoConnectException&) {
        // Not listening yet.
    } catch (const uno::Exception& e) {
        result.error = FromOU(e.Message);
    }
    return result;
}

}  // namespace vennamor
