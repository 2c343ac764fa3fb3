#pragma once

#include "common/TwipRect.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QWidget>

class QMouseEvent;
class QPainter;

namespace vennamor {

// A picture box: a widget that shows a picture and what was drawn on it, sizes itself
// to its picture when asked, and keeps its position and size in twips exactly as the
// program sets them (the widget itself sits at the nearest pixel). Child boxes go into
// clientArea(), the part inside the border, which clips them.
//
// Mouse events are reported in the box's own twips (pixels inside the border x 15).
// Buttons use the classic codes (left 1, right 2, middle 4), shift keys likewise
// (shift 1, control 2, alt 4).
class PictureBox : public QWidget {
    Q_OBJECT

public:
    enum class BorderStyle { None, Single, Sunken3D };

    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    // Geometry in twips, relative to the parent's client area.
    double leftTwips() const { return mGeometry.left().twips(); }
    double topTwips() const { return mGeometry.top().twips(); }
    double widthTwips() const { return mGeometry.width().twips(); }
    double heightTwips() const { return mGeometry.height().twips(); }
    void setLeftTwips(double left);
    void setTopTwips(double top);
    void setWidthTwips(double width);
    void setHeightTwips(double height);
    // Moves in one operation, so the box is placed once.
    void moveTwips(double left, double top);
    void setGeometryTwips(double left, double top, double width, double height);

    // The area inside the border, in twips: the outer size less the border on both sides.
    double innerWidthTwips() const;
    double innerHeightTwips() const;

    BorderStyle borderStyle() const { return mBorder; }
    void setBorderStyle(BorderStyle style);
    // The border's width in pixels on every side: 0, 1 or 2.
    int borderPixels() const;

    // With auto-size on, the box takes its picture's size plus its border.
    bool autoSize() const { return mAutoSize; }
    void setAutoSize(bool on);

    // With persistent drawing on, what paintPicture draws survives repaints; without,
    // it is shown until the box is next repainted.
    bool autoRedraw() const { return mAutoRedraw; }
    void setAutoRedraw(bool on);

    QColor backColor() const { return mBackColor; }
    void setBackColor(const QColor& color);

    // The picture, shown unscaled at the top-left of the inner area, at its logical
    // size (a picture of device pixel ratio 2 takes half its pixels each way). A new
    // picture replaces whatever was drawn on the box.
    const QImage& picture() const { return mPicture; }
    bool hasPicture() const { return !mPicture.isNull(); }
    void setPicture(const QImage& picture);
    // Removes the picture and leaves what was drawn.
    void clearPicture();

    // What was drawn on the box, one pixel per device pixel of the inner area (its
    // device pixel ratio the screen's); transparent where nothing was drawn.
    const QImage& drawing() const { return mDrawing; }

    // Draws the part (srcX, srcY, srcW, srcH) of `source`, given in twips of the source
    // picture, stretched into (dstX, dstY, dstW, dstH), twips of this box's inner area.
    // Smoothly resampled; the drawn pixels replace those underneath.
    void paintPicture(const QImage& source, double dstX, double dstY, double dstW, double dstH, double srcX,
                      double srcY, double srcW, double srcH);

    // The widget inside the border; child boxes are created with it as their parent.
    QWidget* clientArea() const { return mClient; }
    // The box whose inner area holds this one, if any.
    PictureBox* enclosingBox() const;

signals:
    void mouseDown(int button, int shift, float x, float y);
    void mouseMove(int button, int shift, float x, float y);
    void mouseUp(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class PictureBoxClient;

    void place();
    void fitToPicture();
    void resizeDrawing();
    void paintClient(QPainter& painter);
    // The focus shows on the visible part of the inner area: a solid line when this
    // box has it, a dashed one when the box that holds it has it (whose own inner
    // area this box covers).
    void paintFocusMark(QPainter& painter);
    void updateFocusMarks();
    void reportMouse(QEvent::Type type, QMouseEvent* event, const QPointF& inInner);

    TwipRect mGeometry = TwipRect::fromTwips(0, 0, 0, 0);
    BorderStyle mBorder = BorderStyle::None;
    bool mAutoSize = false;
    bool mAutoRedraw = false;
    QColor mBackColor;
    QImage mPicture;
    QImage mDrawing;
    QWidget* mClient = nullptr;
};

}  // namespace vennamor
