/*
 * Settles which office executable to start, trying three sources in order and returning the first
 * that serves. A program named by the environment must work or the search fails there, without
 * falling back to the others.
 */
#include "OfficeProgram.h"

#include "Fail.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vennamor {

QString FindOffice()
{
    const QString fromEnv = qEnvironmentVariable("VENNAMOR_SOFFICE");
    // A variable set to nothing counts as not set.
    if (!fromEnv.isEmpty()) {
        const QFileInfo info(fromEnv);
        if (!info.exists()) {
            Fail(QStringLiteral(
                     "The office program was not found: %1 (named by VENNAMOR_SOFFICE) does not exist")
                     .arg(fromEnv));
        }
        if (!info.isFile() || !info.isExecutable()) {
            Fail(QStringLiteral("The office program %1 (named by VENNAMOR_SOFFICE) cannot be run")
                     .arg(fromEnv));
        }
        // A relative name is resolved against the current folder now, so a later change of folder
        // cannot alter which program is meant.
        return info.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!onPath.isEmpty()) {
        return onPath;
    }
    const QString fallback = QStringLiteral(VENNAMOR_LO_PROGRAM_DIR "/soffice");
    if (QFileInfo(fallback).isExecutable()) {
        return fallback;
    }
    Fail(QStringLiteral("No office program was found: soffice is not on PATH and %1 does not exist")
             .arg(fallback));
}

}  // namespace vennamor
