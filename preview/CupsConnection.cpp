#include "preview/CupsConnection.h"

#include "common/AppError.h"
#include "common/AwayFromUi.h"

#include <cups/cups.h>

#include <exception>

namespace vennamor {

namespace {

// How long one wait for the print system lasts before the deadline is looked at
// again: short, so that a server that sends a byte every few seconds cannot keep a
// wait going past the deadline.
constexpr double kWaitSeconds = 0.25;

constexpr qint64 kDeadlineMs = CupsConnection::kDeadlineSeconds * qint64(1000);

}  // namespace

CupsConnection::CupsConnection() = default;

bool CupsConnection::passed() const
{
    return mSpentMs + mRun.elapsed() >= kDeadlineMs;
}

int CupsConnection::KeepWaiting(http_t*, void* self)
{
    auto* connection = static_cast<CupsConnection*>(self);
    if (!connection->passed())
        return 1;
    connection->mTimedOut = true;
    return 0;
}

void CupsConnection::runAway(const std::function<void()>& work)
{
    mTimedOut = false;
    mRun.start();
    std::exception_ptr failure;
    try {
        RunAwayFromUi(work);
    } catch (...) {
        failure = std::current_exception();
    }
    mSpentMs += mRun.elapsed();
    // What the calls make of a silence that was cut off ("timed out", "not found",
    // "no default printer") is not what happened.
    if (mTimedOut) {
        throw AppError(QStringLiteral("The print system (CUPS at %1) does not answer: nothing came back "
                                      "within %2 seconds.")
                           .arg(mServer)
                           .arg(kDeadlineSeconds));
    }
    if (failure)
        std::rethrow_exception(failure);
}

http_t* CupsConnection::open()
{
    // The print system's settings live in the calling thread, so they are read here.
    const char* server = cupsServer();
    mServer = QString::fromUtf8(server);
    const qint64 left = kDeadlineMs - mSpentMs - mRun.elapsed();
    if (left <= 0) {
        mTimedOut = true;
        return nullptr;
    }
    http_t* http =
        httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, int(left), nullptr);
    if (!http) {
        if (passed())
            mTimedOut = true;
        return nullptr;
    }
    httpSetTimeout(http, kWaitSeconds, &CupsConnection::KeepWaiting, this);
    return http;
}

void CupsConnection::probe()
{
    run([this] {
        http_t* http = open();
        if (!http)
            return;
        // The one question every CUPS answers, with or without printers.
        ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        const http_status_t status = httpGetStatus(http);
        httpClose(http);
        if (response) {
            ippDelete(response);
            return;
        }
        // A print system that wants to know who asks has answered.
        if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_FORBIDDEN ||
            status == HTTP_STATUS_UPGRADE_REQUIRED)
            return;
        if (mTimedOut)
            return;
        throw AppError(QStringLiteral("The print system (CUPS at %1) does not answer: what came back is not "
                                      "the answer of a print system.")
                           .arg(mServer));
    });
}

}  // namespace vennamor
