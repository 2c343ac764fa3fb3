#include "common/Logging.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vennamor {

Q_LOGGING_CATEGORY(CommonLog, "vennamor.common", QtInfoMsg)

namespace {

std::atomic<QtMessageHandler> gPassedOn{nullptr};

bool ForTheUser(QtMsgType type, const char* category)
{
    static constexpr char kOurs[] = "vennamor.";
    return type != QtDebugMsg && category && std::strncmp(category, kOurs, sizeof kOurs - 1) == 0;
}

void Format(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (ForTheUser(type, context.category)) {
        // One write of the whole line, so that lines of two threads never mix.
        std::fprintf(stderr, "Vennamor: %s\n", message.toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    if (const QtMessageHandler next = gPassedOn.load()) {
        next(type, context, message);
        return;
    }
    // Only in the instant while the handler is being installed.
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toUtf8().constData());
}

}  // namespace

void InstallLogFormat()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    gPassedOn = qInstallMessageHandler(Format);
}

}  // namespace vennamor
