/*
 * Holds one process-wide title and the rule that derives it from the product name. Until
 * SetApplicationTitle or an override has stored one, ApplicationTitle answers with the full
 * product name, uncut.
 */
#include "common/AppTitle.h"
#include "common/TestSeams.h"

namespace vennamor {

namespace {
QString gTitle;
bool gTitleSet = false;
}  // namespace

QString ProductName()
{
    return QStringLiteral("Vennamor");
}

QString MakerName()
{
    return QStringLiteral("Karvento");
}

QString DeriveApplicationTitle(const QString& productName)
{
    QString title = productName;
    // The first cut comes whatever the length: "Vennamor Letter Desk" gives "Vennamor Letter". The
    // limit of 40 only decides on further cuts.
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;  // nothing left to cut at: keep what there is
        title = title.left(blank);
    } while (title.size() > 40);
    return title;
}

void SetApplicationTitle()
{
    gTitle = DeriveApplicationTitle(ProductName());
    gTitleSet = true;
}

QString ApplicationTitle()
{
    return gTitleSet ? gTitle : ProductName();
}

ApplicationTitleOverride::ApplicationTitleOverride()
    : ApplicationTitleOverride(DeriveApplicationTitle(ProductName()))
{}

ApplicationTitleOverride::ApplicationTitleOverride(const QString& title)
    : mPreviousTitle(gTitle), mPreviousSet(gTitleSet)
{
    gTitle = title;
    gTitleSet = true;
}

// Puts back both the text and the flag, so nested overrides must end in reverse order.
ApplicationTitleOverride::~ApplicationTitleOverride()
{
    gTitle = mPreviousTitle;
    gTitleSet = mPreviousSet;
}

}  // namespace vennamor
