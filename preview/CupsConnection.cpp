#include "preview/CupsConnection.h"

#include "common/AppError.h"
#include "common/AwayFromUi.h"

#include <cups/cups.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace vennamor {

namespace {

// How long one wait for the print system lasts before the deadline is looked at
// again: short, so that a server that sends a byte every few seconds cannot keep a
// wait going past the deadline.
constexpr double kWaitSeconds = 0.25;

constexpr qint64 kDeadlineMs = CupsConnection::kDeadlineSeconds * qint64(1000);

// A server no connection can reach: a path below a file. The print system's calls fall
// back on connections of their own (a minute's wait each, no deadline) when ours
// fails; the thread they run on is pointed here, so that those fail at once.
constexpr char kNowhere[] = "/dev/null/no-print-system";

// Asks `http` the one question every CUPS answers, with or without printers, and
// tells whether the answer is a print system's. One exchange, step by step: the
// library's request call tries again after an answer it cannot read, and a server
// that greets every connection in another protocol would keep it trying until the
// deadline.
bool AnswersAsPrintSystem(http_t* http)
{
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request));
    ipp_state_t sent = IPP_STATE_ERROR;
    if (httpPost(http, "/") == 0) {
        while ((sent = ippWrite(http, request)) != IPP_STATE_DATA && sent != IPP_STATE_ERROR) {
        }
    }
    ippDelete(request);
    http_status_t status = HTTP_STATUS_ERROR;
    if (sent == IPP_STATE_DATA) {
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
    }
    if (status != HTTP_STATUS_OK) {
        // A print system that wants to know who asks has answered too.
        return status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_FORBIDDEN ||
               status == HTTP_STATUS_UPGRADE_REQUIRED;
    }
    const QByteArray type = QByteArray(httpGetField(http, HTTP_FIELD_CONTENT_TYPE)).toLower();
    if (!type.startsWith("application/ipp"))
        return false;
    ipp_t* response = ippNew();
    const bool read = ippRead(http, response) == IPP_STATE_DATA;
    ippDelete(response);
    return read;
}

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
        RunAwayFromUi([&] {
            // The print system's settings live in the calling thread, so they are
            // read here, on a thread that ends with the work.
            mServer = QString::fromUtf8(cupsServer());
            mPort = ippPort();
            mEncryption = int(cupsEncryption());
            cupsSetServer(kNowhere);
            work();
        });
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
    const qint64 left = kDeadlineMs - mSpentMs - mRun.elapsed();
    if (left <= 0) {
        mTimedOut = true;
        return nullptr;
    }
    const QByteArray server = mServer.toUtf8();
    http_t* http = httpConnect2(server.constData(), mPort, nullptr, AF_UNSPEC, http_encryption_t(mEncryption),
                                1, int(left), nullptr);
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
        if (!http) {
            if (mTimedOut)
                return;
            // Said before the dialog, which would list no printers and offer to print.
            throw AppError(QStringLiteral("Nothing can be printed: the print system (CUPS at %1) is not "
                                          "running or does not answer (%2).")
                               .arg(mServer, QString::fromUtf8(cupsLastErrorString())));
        }
        // A server that sends a byte each time a wait is about to end keeps every wait
        // of the library going: at the deadline the connection is shut under it.
        // Only here, where no call opens another connection that could take the
        // descriptor's number.
        std::mutex mutex;
        std::condition_variable over;
        bool done = false;
        const int fd = httpGetFd(http);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(kDeadlineMs - mSpentMs - mRun.elapsed());
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!over.wait_until(lock, deadline, [&] { return done; })) {
                mTimedOut = true;
                ::shutdown(fd, SHUT_RDWR);
            }
        });
        const bool answered = AnswersAsPrintSystem(http);
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        over.notify_one();
        watchdog.join();
        httpClose(http);
        if (answered || mTimedOut)
            return;
        throw AppError(QStringLiteral("The print system (CUPS at %1) does not answer: what came back is not "
                                      "the answer of a print system.")
                           .arg(mServer));
    });
}

}  // namespace vennamor
