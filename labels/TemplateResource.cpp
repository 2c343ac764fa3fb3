/*
 * Loads the whole embedded label template into memory, or throws AppError instead of returning
 * part of it.
 */
#include "labels/TemplateResource.h"

#include "common/AppError.h"

#include <QFile>
#include <QString>

namespace vennamor {

QByteArray ReadTemplateResource()
{
    QFile resource(QStringLiteral(":/CUSTOM/101"));
    if (!resource.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The label template cannot be read from the program's resources: %1")
                           .arg(resource.errorString()));
    // readAll has no error result of its own, so only the size comparison reveals a failed read.
    QByteArray bytes = resource.readAll();
    // A short read would hand the office a damaged template; say so instead.
    if (bytes.size() != resource.size())
        throw AppError(
            QStringLiteral(
                "The label template in the program's resources was read incompletely: %1 of %2 bytes")
                .arg(bytes.size())
                .arg(resource.size()));
    // An empty resource also gets here, since 0 equals 0 bytes.
    return bytes;
}

}  // namespace vennamor
