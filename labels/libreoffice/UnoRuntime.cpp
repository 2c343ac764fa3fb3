#include "UnoRuntime.h"

#include "Fail.h"
#include "UnoStrings.h"
#include "UnoTypes.h"

#include <QFileInfo>

#include <com/sun/star/uno/Exception.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <csignal>
#include <mutex>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;

Reference<uno::XComponentContext> LocalContext()
{
    // Offices are started on more than one thread (spares in the background).
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static Reference<uno::XComponentContext> context;
    if (!context.is()) {
        const QString program = QStringLiteral(VENNAMOR_LO_PROGRAM_DIR);
        const QString fundamentalrc = program + QStringLiteral("/fundamentalrc");
        const QString unorc = program + QStringLiteral("/unorc");
        for (const QString& rc : {fundamentalrc, unorc}) {
            if (!QFileInfo::exists(rc)) {
                Fail(QStringLiteral("The office runtime was not found: %1 is missing").arg(rc));
            }
        }
        try {
            rtl::Bootstrap::setIniFilename(FileUrl(fundamentalrc));
            context = cppu::defaultBootstrap_InitialComponentContext(FileUrl(unorc));
            // Under this lock, which every office's start takes before it uses a
            // type: no two threads ever register one at once.
            RegisterUnoTypes();
        } catch (const uno::Exception& e) {
            Fail(QStringLiteral("The office runtime could not be started: %1").arg(FromOU(e.Message)));
        }
        // A write into the pipe of an office that just died must fail, not end us.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return context;
}

}  // namespace vennamor
