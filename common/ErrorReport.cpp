/*
 * Composes the text of an error report and hands reports to the current user channel, counting
 * those that have returned.
 */
#include "common/ErrorReport.h"

#include "common/Config.h"
#include "common/UserChannel.h"

namespace vennamor {

namespace {
const char kBuildTag[] = "Quarnello2021/08/31";
// Plain counter without a lock, so it must stay on one thread.
quint64 gAnswered = 0;
}  // namespace

QString ErrorReportText(const QString& procedurePath, int line, const QString& description)
{
    return description + QStringLiteral("\r\n") + QStringLiteral("in ") + QLatin1String(kBuildTag) +
           QStringLiteral(".") + procedurePath + QStringLiteral(" ") + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + SupportEmail();
}

void ShowErrorReport(const QString& procedurePath, int line, const QString& description)
{
    CurrentUserChannel().report(procedurePath, line, description);
    // Counted only after report() returns: a box still open is not included, nor is a call that
    // throws.
    ++gAnswered;
}

quint64 ErrorReportsAnswered()
{
    return gAnswered;
}

}  // namespace vennamor
