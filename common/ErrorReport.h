#pragma once

#include <QString>

namespace vennamor {

// The text of the error box, pieced together exactly:
// description CR LF "in Quarnello2021/08/31." path " at line " N CR CR
// "Please email screenshot of this message to " support address.
QString ErrorReportText(const QString& procedurePath, int line, const QString& description);

// Shows the error box (caption "Application Error", warning icon, OK) through
// CurrentDialogs() and returns when it is closed.
void ShowErrorReport(const QString& procedurePath, int line, const QString& description);

}  // namespace vennamor
