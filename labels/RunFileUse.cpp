/*
 * Decides whether a run may write at a path, giving the reason against it or nothing.
 */
#include "labels/RunFileUse.h"

#include "common/FileHelpers.h"
#include "common/RunFiles.h"
#include "common/TempFolder.h"

namespace vennamor {

WhyNot WhyNotRunsToWrite(const QString& path)
{
    // WhyNotToUse goes first, so its reason wins over the made-file one.
    if (WhyNot why = WhyNotToUse(path))
        return why;
    if (FileExists(path) && !IsMadeFile(path))
        return QStringLiteral(
            "it is a file of your own that no run of the program made, and it is left as it is");
    return std::nullopt;
}

}  // namespace vennamor
