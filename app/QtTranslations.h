#pragma once

#include <QLocale>
#include <QString>

namespace vennamor {

// Puts Qt's own catalogue for `locale` (qt_<language>.qm, which brings Qt's module
// catalogues with it) in front of the running application, so that what Qt itself
// writes (the file and print dialogs, the buttons of the boxes, the context menus of
// the boxes) reads in the user's language. The program's own texts are not
// translated and stay as they are. Looks in `folder`, by default Qt's translations
// folder. Returns the file it loaded, or an empty text when there is none for the
// locale (English needs none).
QString InstallQtTranslations(const QLocale& locale, const QString& folder = QString());

}  // namespace vennamor
