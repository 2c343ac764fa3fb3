#pragma once

#include <QString>
#include <QtGlobal>

namespace vennamor {

// The text of the error box, pieced together exactly:
// description CR LF "in Quarnello2021/08/31." path " at line " N CR CR
// "Please email screenshot of this message to " support address.
QString ErrorReportText(const QString& procedurePath, int line, const QString& description);

// Hands the error report to the user (CurrentUserChannel(): in the program the box
// captioned "Application Error", warning icon, OK) and returns when it is closed.
void ShowErrorReport(const QString& procedurePath, int line, const QString& description);

// How many error boxes have been closed so far (on the UI thread): what the user does
// after closing one is an answer to it.
quint64 ErrorReportsAnswered();

}  // namespace vennamor
