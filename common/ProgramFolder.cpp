/*
 * Answers with the application's own folder unless a scoped override is in force; nested overrides
 * must end in reverse order, since each restores what it found.
 */
#include "common/ProgramFolder.h"
#include "common/TestSeams.h"

#include <QCoreApplication>

namespace vennamor {

namespace {
QString& Override()
{
    static QString folder;
    return folder;
}
}  // namespace

QString ProgramFolder()
{
    // An empty override counts as none.
    return Override().isEmpty() ? QCoreApplication::applicationDirPath() : Override();
}

ProgramFolderOverride::ProgramFolderOverride(const QString& folder) : mPrevious(Override())
{
    Override() = folder;
}

ProgramFolderOverride::~ProgramFolderOverride()
{
    Override() = mPrevious;
}

}  // namespace vennamor
