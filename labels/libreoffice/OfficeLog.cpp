/*
 * Writes the office module's log lines under one category: warnings for the user, and a debug line
 * for each watched call, put together when its OfficeCallLine is destroyed.
 */
#include "OfficeLog.h"

namespace vennamor {

Q_LOGGING_CATEGORY(OfficeLog, "vennamor.office", QtInfoMsg)

void TellOnStandardError(const QString& text)
{
    qCWarning(OfficeLog, "%s", qUtf8Printable(text));
}

// Whether debug lines are on is read once, so a switch during the call cannot produce a time
// measured from an unset start.
OfficeCallLine::OfficeCallLine(const char* call, int doc)
    : mCall(call), mDoc(doc), mOn(OfficeLog().isDebugEnabled()), mUnwinding(std::uncaught_exceptions())
{
    if (mOn)
        mStart = std::chrono::steady_clock::now();
}

OfficeCallLine::~OfficeCallLine()
{
    if (!mOn)
        return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart)
            .count();
    QString outcome = QStringLiteral("ok");
    // A recorded reason wins. Without one, more exceptions in flight than at construction mean
    // that this call is being left by a throw; one already in flight then does not count.
    if (!mFailure.isEmpty())
        outcome = QStringLiteral("failed: ") + mFailure;
    else if (std::uncaught_exceptions() > mUnwinding)
        outcome = QStringLiteral("failed");
    const QString doc = mDoc != 0 ? QStringLiteral(" doc %1").arg(mDoc) : QString();
    qCDebug(OfficeLog, "%s%s: %s, %lld ms", mCall, qUtf8Printable(doc), qUtf8Printable(outcome),
            static_cast<long long>(ms));
}

void OfficeCallLine::failed(const char* why)
{
    if (mOn)
        mFailure = QString::fromUtf8(why);
}

}  // namespace vennamor
