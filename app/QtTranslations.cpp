#include "app/QtTranslations.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vennamor {

QString InstallQtTranslations(const QLocale& locale, const QString& folder)
{
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Tries each of the locale's languages in turn ("de-AT", then "de").
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), where) ||
        !QCoreApplication::installTranslator(translator)) {
        qCDebug(CommonLog, "no Qt translation for %s in %s", qUtf8Printable(locale.name()),
                qUtf8Printable(where));
        delete translator;
        return QString();
    }
    qCDebug(CommonLog, "Qt's texts from %s", qUtf8Printable(translator->filePath()));
    return translator->filePath();
}

}  // namespace vennamor
