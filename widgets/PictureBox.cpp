/*
 * Shows a picture and drawings in a bordered box measured in twips. The content lies in a child
 * widget inside the border, which paints through paintClient: back colour, picture, drawing, then
 * focus mark. Changes of size or place run through setGeometryTwips into place(), which sets both
 * widgets to whole pixels and fits mDrawing to the inner area. Mouse events of both widgets meet
 * in reportMouse, which emits them in twips from the inner area's corner.
 */
#include "widgets/PictureBox.h"

#include "common/AppError.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <cmath>

namespace vennamor {

// The inner area of a box: it paints the box's content and hands its mouse events to
// the box. Being a widget of its own, it clips the child boxes at the border.
class PictureBoxClient : public QWidget {
public:
    explicit PictureBoxClient(PictureBox* owner) : QWidget(owner), mOwner(owner)
    {
        // Tracking is set per widget, so the box's own setting does not cover this area.
        setMouseTracking(true);
        // Qt then skips erasing the background; paintClient must go on filling the whole area
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        mOwner->paintClient(painter);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Already measured from the inner corner, so no border is taken off as in the box's own
        // handlers.
        mOwner->reportMouse(QEvent::MouseButtonPress, event, event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        mOwner->reportMouse(QEvent::MouseMove, event, event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        mOwner->reportMouse(QEvent::MouseButtonRelease, event, event->position());
    }

private:
    PictureBox* mOwner;
};

namespace {

// One bit to a button, so that several can be told at once: left and right held give 1 + 2 = 3.
int ButtonCode(Qt::MouseButtons buttons)
{
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

// Bits again: Shift with Alt gives 1 + 4 = 5.
int ShiftCode(Qt::KeyboardModifiers modifiers)
{
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

void CheckSize(double twips)
{
    // Written as a negation so that NaN, which compares false with everything, is refused too.
    // Zero passes.
    if (!(twips >= 0) || !std::isfinite(twips))
        throw AppError(QStringLiteral("Invalid property value"));
}

}  // namespace

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent), mBackColor(QPalette().color(QPalette::Base)), mClient(new PictureBoxClient(this))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    place();
}

PictureBox::~PictureBox() = default;

// This and the setters below pass the other values back in unchanged, so the checks and the
// placing stay in setGeometryTwips.
void PictureBox::setLeftTwips(double left)
{
    setGeometryTwips(left, topTwips(), widthTwips(), heightTwips());
}
void PictureBox::setTopTwips(double top)
{
    setGeometryTwips(leftTwips(), top, widthTwips(), heightTwips());
}
void PictureBox::setWidthTwips(double width)
{
    setGeometryTwips(leftTwips(), topTwips(), width, heightTwips());
}
void PictureBox::setHeightTwips(double height)
{
    setGeometryTwips(leftTwips(), topTwips(), widthTwips(), height);
}
void PictureBox::moveTwips(double left, double top)
{
    setGeometryTwips(left, top, widthTwips(), heightTwips());
}

// Everything is checked before mGeometry changes, so a throw leaves the box as it was. Left and
// top may be negative, sizes may not.
void PictureBox::setGeometryTwips(double left, double top, double width, double height)
{
    CheckSize(width);
    CheckSize(height);
    if (!std::isfinite(left) || !std::isfinite(top))
        throw AppError(QStringLiteral("Invalid property value"));
    mGeometry = TwipRect::fromTwips(left, top, width, height);
    place();
}

double PictureBox::innerWidthTwips() const
{
    // A box narrower than its two borders has an inner width of 0, not a negative one.
    return std::max(0.0, (mGeometry.width() - 2 * Twips::fromPixels(borderPixels())).twips());
}

double PictureBox::innerHeightTwips() const
{
    return std::max(0.0, (mGeometry.height() - 2 * Twips::fromPixels(borderPixels())).twips());
}

int PictureBox::borderPixels() const
{
    switch (mBorder) {
    case BorderStyle::None:
        return 0;
    case BorderStyle::Single:
        return 1;
    case BorderStyle::Sunken3D:
        return 2;
    }
    return 0;
}

void PictureBox::setBorderStyle(BorderStyle style)
{
    // A new border changes the outer size or the inner one. Going from None to Sunken3D, an
    // auto-sized box around a 100-pixel picture grows to 104 pixels; any other box of 100 keeps
    // its size and has 96 left inside.
    mBorder = style;
    if (mAutoSize && hasPicture())
        fitToPicture();
    else
        place();
    update();
}

void PictureBox::setAutoSize(bool on)
{
    // Turning it off leaves the box at the size it has.
    mAutoSize = on;
    if (mAutoSize && hasPicture())
        fitToPicture();
}

void PictureBox::setAutoRedraw(bool on)
{
    mAutoRedraw = on;
}

void PictureBox::setBackColor(const QColor& color)
{
    mBackColor = color;
    mClient->update();
}

void PictureBox::setPicture(const QImage& picture)
{
    mPicture = picture;
    // A new picture wipes what paintPicture drew; clearPicture, by contrast, leaves the drawing in
    // place.
    mDrawing.fill(Qt::transparent);
    if (mAutoSize && hasPicture())
        fitToPicture();
    mClient->update();
}

void PictureBox::clearPicture()
{
    mPicture = QImage();
    mClient->update();
}

void PictureBox::paintPicture(const QImage& source, double dstX, double dstY, double dstW, double dstH,
                              double srcX, double srcY, double srcW, double srcH)
{
    if (source.isNull())
        throw AppError(QStringLiteral("Invalid picture"));
    // The screen's pixel ratio may have changed since the last place(), so the drawing is brought
    // up to date first. It is null while the inner area is empty, and then nothing is drawn.
    resizeDrawing();
    if (mDrawing.isNull() || dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0)
        return;
    auto px = [](double twips) { return Twips::fromTwips(twips).pixels(); };
    // The source's twips are logical pixels; a picture made for a screen of a higher
    // pixel ratio has that many of its own pixels to each.
    const qreal r = source.devicePixelRatio();
    QPainter painter(&mDrawing);
    // Source replaces the pixels below, transparent ones included, instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(px(dstX), px(dstY), px(dstW), px(dstH)), source,
                      QRectF(px(srcX) * r, px(srcY) * r, px(srcW) * r, px(srcH) * r));
    painter.end();
    mClient->update();
}

// Needs a picture, which its callers check. With a Single border, a picture 300 pixels wide at
// ratio 1.5 makes the box 200 + 2 = 202 pixels wide.
void PictureBox::fitToPicture()
{
    const int border = 2 * borderPixels();
    // Logical pixels: a picture of a higher pixel ratio takes the room of its
    // snapshot-sized twin.
    const qreal r = mPicture.devicePixelRatio();
    setGeometryTwips(leftTwips(), topTwips(),
                     Twips::fromPixels(qRound(mPicture.width() / r) + border).twips(),
                     Twips::fromPixels(qRound(mPicture.height() / r) + border).twips());
}

void PictureBox::place()
{
    const QRect pixels = mGeometry.pixelsRounded();
    setGeometry(pixels);
    const int b = borderPixels();
    // Worked out from the rounded pixels of the box, not from its twips, so the border keeps its
    // exact width on all sides. resizeDrawing reads this geometry and must follow.
    mClient->setGeometry(b, b, std::max(0, pixels.width() - 2 * b), std::max(0, pixels.height() - 2 * b));
    resizeDrawing();
    // A moved page shows another part of itself: its focus mark moves to the new edges.
    PictureBox* outer = enclosingBox();
    if (hasFocus() || (outer && outer->hasFocus()))
        mClient->update();
}

void PictureBox::resizeDrawing()
{
    // As many pixels as the screen shows in the inner area, so that a sharp page
    // stays sharp; its coordinates stay logical.
    const qreal ratio = devicePixelRatioF();
    const QSize size = mClient->geometry().size();
    // An inner area of 100 x 50 at ratio 1.5 takes 150 x 75 pixels.
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    // Both are compared, since the same pixels at another ratio would cover a different area.
    if (mDrawing.size() == pixels && mDrawing.devicePixelRatio() == ratio)
        return;
    QImage grown(pixels, QImage::Format_ARGB32_Premultiplied);
    grown.setDevicePixelRatio(ratio);
    grown.fill(Qt::transparent);
    // The old drawing is kept from the top left corner. Shrinking cuts it off for good; growing
    // adds transparent room.
    if (!mDrawing.isNull() && !grown.isNull()) {
        QPainter painter(&grown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), mDrawing);
    }
    mDrawing = grown;
}

void PictureBox::paintClient(QPainter& painter)
{
    painter.fillRect(mClient->rect(), mBackColor);
    if (hasPicture())
        painter.drawImage(0, 0, mPicture);
    if (!mDrawing.isNull())
        painter.drawImage(0, 0, mDrawing);
    // Without persistent drawing a repaint is all that a drawing lives for.
    if (!mAutoRedraw && !mDrawing.isNull())
        mDrawing.fill(Qt::transparent);
    // Painted last and straight onto the widget, so it lies over the content and never becomes
    // part of the drawing.
    paintFocusMark(painter);
}

// A box inside another is a child of that box's inner area, hence the two steps up. Under any
// other parent the answer is null.
PictureBox* PictureBox::enclosingBox() const
{
    QWidget* holder = parentWidget();
    auto* box = holder ? qobject_cast<PictureBox*>(holder->parentWidget()) : nullptr;
    return box && box->clientArea() == holder ? box : nullptr;
}

void PictureBox::paintFocusMark(QPainter& painter)
{
    PictureBox* outer = enclosingBox();
    const bool own = hasFocus();
    // A box directly inside the focused one carries the mark as well, dashed where its own focus
    // would be solid.
    if (!own && !(outer && outer->hasFocus()))
        return;
    // Only what the viewport shows of a large page: the mark must be seen.
    const QRect shown = mClient->visibleRegion().boundingRect();
    // Two lines of 2 pixels facing each other need 4.
    if (shown.width() < 4 || shown.height() < 4)
        return;
    QPen pen(palette().color(QPalette::Highlight), 2, own ? Qt::SolidLine : Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen runs along the middle of its line, so moving in by 1 keeps the whole stroke
    // inside.
    painter.drawRect(QRectF(shown).adjusted(1, 1, -1, -1));
}

// Reaches the same boxes that paintFocusMark looks at: this one and those directly inside it. The
// box itself is repainted because a Single border changes colour with the focus.
void PictureBox::updateFocusMarks()
{
    update();
    mClient->update();
    for (PictureBox* inner : mClient->findChildren<PictureBox*>(QString(), Qt::FindDirectChildrenOnly))
        inner->mClient->update();
}

void PictureBox::focusInEvent(QFocusEvent* event)
{
    updateFocusMarks();
    QWidget::focusInEvent(event);
}

void PictureBox::focusOutEvent(QFocusEvent* event)
{
    updateFocusMarks();
    QWidget::focusOutEvent(event);
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (mBorder) {
    case BorderStyle::None:
        break;
    case BorderStyle::Single:
        painter.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Shadow));
        // A 1-pixel pen draws on the right and bottom edge of the rectangle given, which without
        // the -1 would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        break;
    case BorderStyle::Sunken3D:
        // The panel's edge is 2 pixels wide, as borderPixels() says; the two must agree.
        qDrawWinPanel(&painter, rect(), palette(), true);
        break;
    }
}

// Presses land here on the border, as the inner widget covers the rest. Positions may thus be
// negative: the outermost left pixel of a Sunken3D box gives -2 before the change to twips.
void PictureBox::mousePressEvent(QMouseEvent* event)
{
    const int b = borderPixels();
    reportMouse(QEvent::MouseButtonPress, event, event->position() - QPointF(b, b));
}

void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    const int b = borderPixels();
    reportMouse(QEvent::MouseMove, event, event->position() - QPointF(b, b));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    const int b = borderPixels();
    reportMouse(QEvent::MouseButtonRelease, event, event->position() - QPointF(b, b));
}

void PictureBox::reportMouse(QEvent::Type type, QMouseEvent* event, const QPointF& inInner)
{
    const float x = float(Twips::fromPixels(inInner.x()).twips());
    const float y = float(Twips::fromPixels(inInner.y()).twips());
    const int shift = ShiftCode(event->modifiers());
    // An ignored event would go on from the inner widget to the box and be reported twice.
    event->accept();
    switch (type) {
    case QEvent::MouseButtonPress:
        // A press or release names the one button that changed, while a move gives all those held,
        // 0 for none.
        emit mouseDown(ButtonCode(event->button()), shift, x, y);
        break;
    case QEvent::MouseMove:
        emit mouseMove(ButtonCode(event->buttons()), shift, x, y);
        break;
    case QEvent::MouseButtonRelease:
        emit mouseUp(ButtonCode(event->button()), shift, x, y);
        break;
    default:
        break;
    }
}

}  // namespace vennamor
