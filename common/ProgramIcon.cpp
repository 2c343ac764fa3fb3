/*
 * Registers one resource PNG per size, letting Qt choose a close match.
 */
#include "common/ProgramIcon.h"

namespace vennamor {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vennamor-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace vennamor
