#include "labels/IsInstalled.h"

#include "common/UserChannel.h"
#include "labels/Logging.h"
#include "labels/WordApplication.h"

#include <QString>

#include <exception>

namespace vennamor {

const char* const kWordAdvice =
    "Error 842001. A normal instance of Word could not be created.\r\n\r\n"
    "1. Please make sure Word is installed on this computer.\r\n\r\n"
    "2. Please open Word normally and make sure a blank document opens immediately without any "
    "interrupting window (such as an Word file recovery window).\r\n\r\n"
    "3. Please make sure that when you double-click on a DOC or DOCX file that Word opens normally "
    "without any interrupting messages.\r\n\r\n"
    "4. All versions of Word are supported by this software except for the rare Word Starter and "
    "Student editions.";

void CheckWordInstalled()
{
    // Every error is ignored here: a failed step is skipped and the next one runs.
    QString reason;
    try {
        CheckOfficeStarts();
        return;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("an error without a description");
    }
    // The advice is the same whatever the cause; the cause itself goes where whoever
    // started the program can read it.
    qCWarning(LabelsLog, "the word processor could not be started: %s", qUtf8Printable(reason));
    try {
        CurrentUserChannel().message(QString::fromUtf8(kWordAdvice));
    } catch (...) {
        // The program ends next whether or not the advice could be shown.
    }
    try {
        CurrentUserChannel().endProgram();
    } catch (...) {
        // The real end does not come back; a stand-in for it that throws has
        // nothing more to be told here.
    }
}

}  // namespace vennamor
