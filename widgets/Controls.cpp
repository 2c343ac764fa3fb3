#include "widgets/Controls.h"
#include "widgets/Keys.h"
#include "widgets/Skin.h"

#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

namespace vennamor {

namespace {

// Most styles draw no focus on a scroll bar, which then is a tab stop that shows
// nothing: a frame in the highlight colour inside its edge marks it.
class FocusScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QScrollBar::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // Clear of the bar's outer pixels, which meet the edge of what it scrolls.
        painter.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
    void focusInEvent(QFocusEvent* event) override
    {
        update();
        QScrollBar::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QScrollBar::focusOutEvent(event);
    }
};

}  // namespace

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
    PressOnEnter(button);
    return button;
}

QScrollBar* NewScrollBar(Qt::Orientation orientation, QWidget* parent)
{
    return new FocusScrollBar(orientation, parent);
}

}  // namespace vennamor
