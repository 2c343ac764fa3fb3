#pragma once

#include <QtGlobal>

#include <optional>

namespace vennamor {

// The preview's arithmetic, without widgets: the zoom in quarter steps, the page's
// size at zoom 1.0 and zoomed, the scroll bars' ranges and the page position they
// give, and the drag's grab point. Sizes and positions are twips; the preview window
// applies what this computes to its controls, one numbered step at a time.
class PageView {
public:
    // How a scroll bar moves the page: `factor` twips per unit, 0 when the page fits
    // and the bar is off; `maximum` is the bar's range then.
    struct ScrollRange {
        qint16 factor = 0;
        qint32 maximum = 0;
    };

    static constexpr float kMinZoom = 0.25f;
    static constexpr float kMaxZoom = 4.0f;
    static constexpr float kZoomStep = 0.25f;

    float zoom() const { return mZoom; }
    qint32 origWidth() const { return mOrigWidth; }
    qint32 origHeight() const { return mOrigHeight; }
    qint32 zoomWidth() const { return mZoomWidth; }
    qint32 zoomHeight() const { return mZoomHeight; }
    qint16 hScrollFactor() const { return mHScrollFactor; }
    qint16 vScrollFactor() const { return mVScrollFactor; }
    float downX() const { return mDownX; }
    float downY() const { return mDownY; }

    // Zoom: back to 1.0; a quarter step in or out from the current zoom; a zoom
    // taken only between kMinZoom and kMaxZoom (false otherwise).
    void resetZoom() { mZoom = 1.0f; }
    float zoomedIn() const;
    float zoomedOut() const;
    bool setZoomInRange(float zoom);

    // The page's size at zoom 1.0 from the inner size of the unscaled holder.
    void setOrigWidth(double holderInnerTwips);
    void setOrigHeight(double holderInnerTwips);
    // The zoomed size from the size at 1.0; throws AppError("Overflow") past 32 bits.
    void scaleWidth();
    void scaleHeight();
    // A zoomed page too large for the canvas.
    bool tooLarge() const;

    // The range for a page `page` twips long in a viewport `viewport` twips long
    // (outer sizes), kept as that direction's factor.
    ScrollRange fitHorizontally(double page, double viewport);
    ScrollRange fitVertically(double page, double viewport);
    static ScrollRange RangeFor(double page, double viewport);
    // Scroll-bar units that move the page by the same distance at every zoom, for a
    // viewport that shows `visible` twips in that direction: a notch of the wheel, an
    // arrow (key or the bar's) a twentieth of what is shown; a page (key or a click in
    // the trough) what is shown less one notch, so a line stays in view. At least 1.
    static qint32 NotchUnits(double visible, qint16 factor);
    static qint32 PageUnits(double visible, qint16 factor);
    // The page's left or top edge for a scroll value.
    qint32 leftAt(int hValue) const;
    qint32 topAt(int vValue) const;

    // The drag: the point grabbed on the page, and the page's edge that keeps it under
    // the pointer at `x` or `y`, measured on the page at `left` or `top`.
    void grabX(float x) { mDownX = x; }
    void grabY(float y) { mDownY = y; }
    float draggedLeft(double left, float x) const;
    float draggedTop(double top, float y) const;
    // The lowest edge a page `page` long may take in a viewport `inner` long inside.
    static float LowestEdge(double inner, double page);

    // Where a dragged page stands on its scroll range, in percent rounded to the
    // nearest: its edge `edge` for a page `page` long in a viewport `viewport` long
    // (outer sizes; the page must be the longer).
    static qint32 PercentAt(double edge, double page, double viewport);
    // The scroll value for `percent` of a range up to `maximum`; none outside 0..100.
    static std::optional<qint32> ValueAtPercent(qint16 percent, qint32 maximum);

private:
    float mZoom = 0.0f;
    qint32 mOrigWidth = 0;
    qint32 mOrigHeight = 0;
    qint32 mZoomWidth = 0;
    qint32 mZoomHeight = 0;
    qint16 mHScrollFactor = 0;
    qint16 mVScrollFactor = 0;
    float mDownX = 0.0f;
    float mDownY = 0.0f;
};

}  // namespace vennamor
