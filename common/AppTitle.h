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

// Sets the application title for the guard's lifetime, as SetApplicationTitle() does
// or to the text given. At its end the title is as it was before, including a title
// that code under test set meanwhile, and including no title set at all.
class ApplicationTitleOverride {
public:
    ApplicationTitleOverride();
    explicit ApplicationTitleOverride(const QString& title);
    ~ApplicationTitleOverride();
    ApplicationTitleOverride(const ApplicationTitleOverride&) = delete;
    ApplicationTitleOverride& operator=(const ApplicationTitleOverride&) = delete;

private:
    QString mPreviousTitle;
    bool mPreviousSet;
};

}  // namespace vennamor
