/*
 * Settles which office executable runs: FindOffice picks a path, OfficeBinary may swap it for the
 * binary beside it, and AddLauncherEnvironment tells from the two paths whether that swap took
 * place.
 */
#include "OfficeProgram.h"

#include "Fail.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vennamor {

QString FindOffice()
{
    // Once set, the variable decides alone: a bad value fails here and never falls through to
    // PATH.
    const QString fromEnv = qEnvironmentVariable("VENNAMOR_SOFFICE");
    if (!fromEnv.isEmpty()) {
        const QFileInfo info(fromEnv);
        if (!info.exists()) {
            Fail(QStringLiteral(
                     "The office program was not found: %1 (named by VENNAMOR_SOFFICE) does not exist")
                     .arg(fromEnv));
        }
        // A folder usually has its execute bit set too, so isExecutable() alone would let one
        // pass.
        if (!info.isFile() || !info.isExecutable()) {
            Fail(QStringLiteral("The office program %1 (named by VENNAMOR_SOFFICE) cannot be run")
                     .arg(fromEnv));
        }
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

QString OfficeBinary(const QString& office)
{
    // Links are resolved first, as soffice.bin lies beside the real script: /usr/bin/soffice may
    // lead to /usr/lib/libreoffice/program/soffice. A missing file gives an empty path, and
    // `office` comes back unchanged.
    const QFileInfo script(QFileInfo(office).canonicalFilePath());
    if (script.fileName() != QLatin1String("soffice"))
        return office;
    const QFileInfo binary(script.dir().filePath(QStringLiteral("soffice.bin")));
    return binary.isFile() && binary.isExecutable() ? binary.absoluteFilePath() : office;
}

void AddLauncherEnvironment(const QString& office, const QString& binary, std::vector<std::string>& env)
{
    // Plain string comparison: pass the same `office` that OfficeBinary was given.
    if (binary != office)
        env.emplace_back("SAL_ENABLE_FILE_LOCKING=1");
}

}  // namespace vennamor
