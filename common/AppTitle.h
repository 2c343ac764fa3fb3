#pragma once

#include <QString>

namespace vennamor {

// The product name: main window caption, settings section, source of the title.
QString ProductName();  // "Vennamor"
// The maker's name: settings application name, first sample value.
QString MakerName();  // "Karvento"

// The title rule: cut at the last blank, again while longer than 40 characters. A
// name without any blank has nothing to cut and is kept whole.
QString DeriveApplicationTitle(const QString& productName);

// Sets the application title from the product name by the title rule. Window
// captions and Qt's display name are left alone.
void SetApplicationTitle();
// The caption of every message box that names none of its own.
QString ApplicationTitle();

}  // namespace vennamor
