#include "common/Controls.h"
#include "common/Skin.h"

#include <QPalette>
#include <QPushButton>

namespace vennamor {

QFont WindowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont ButtonFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}

QPushButton* MakePushButton(QWidget* parent, const QString& caption, const TwipRect& rect)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(rect.pixelsRounded());
    button->setFont(ButtonFont());
    // A white face takes dark text: the system's button text is made for the
    // system's face, and a dark scheme's light text vanishes on white.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Qt::white);
    SetDarkText(palette, QPalette::ButtonText);
    button->setPalette(palette);
    // The whole rectangle is the button's: its corners do not take the window's colour
    // when the window goes to the button face.
    button->setAutoFillBackground(true);
    button->setMouseTracking(true);
    return button;
}

}  // namespace vennamor
