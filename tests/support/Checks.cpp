#include "support/Checks.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace vennamor {

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QStringLiteral("not an AppError: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace vennamor
