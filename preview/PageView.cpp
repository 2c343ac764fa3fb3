#include "preview/PageView.h"
#include "preview/PreviewMath.h"

#include <algorithm>
#include <cmath>

namespace vennamor {

// Quarter steps are exact in single precision, so steps never drift.
float PageView::zoomedIn() const
{
    return mZoom + kZoomStep;
}

float PageView::zoomedOut() const
{
    return mZoom - kZoomStep;
}

bool PageView::setZoomInRange(float zoom)
{
    if (!(zoom >= kMinZoom && zoom <= kMaxZoom))
        return false;
    mZoom = zoom;
    return true;
}

void PageView::setOrigWidth(double holderInnerTwips)
{
    mOrigWidth = BaseSize(holderInnerTwips);
}
void PageView::setOrigHeight(double holderInnerTwips)
{
    mOrigHeight = BaseSize(holderInnerTwips);
}
void PageView::scaleWidth()
{
    mZoomWidth = ZoomedSize(mOrigWidth, mZoom);
}
void PageView::scaleHeight()
{
    mZoomHeight = ZoomedSize(mOrigHeight, mZoom);
}

bool PageView::tooLarge() const
{
    return mZoomWidth >= kMaxZoomWidth || mZoomHeight >= kMaxZoomHeight;
}

PageView::ScrollRange PageView::RangeFor(double page, double viewport)
{
    if (page <= viewport)
        return {};
    const float overhang = float(page) - float(viewport);
    // The maximum is kept in 32 bits: a page too large to zoom keeps its own size, and
    // its range may pass what 16 bits hold.
    if (overhang <= 100.0f)
        return {1, RoundToInt32(overhang)};
    return {10, RoundToInt32(overhang / 10.0f)};
}

namespace {

qint32 UnitsFor(double twips, qint16 factor)
{
    if (factor <= 0)
        return 1;
    return std::max<qint32>(1, qint32(std::lround(twips / factor)));
}

constexpr double kNotchesPerView = 20.0;

}  // namespace

qint32 PageView::NotchUnits(double visible, qint16 factor)
{
    return UnitsFor(visible / kNotchesPerView, factor);
}

qint32 PageView::PageUnits(double visible, qint16 factor)
{
    return UnitsFor(visible - visible / kNotchesPerView, factor);
}

PageView::ScrollRange PageView::fitHorizontally(double page, double viewport)
{
    const ScrollRange range = RangeFor(page, viewport);
    mHScrollFactor = range.factor;
    return range;
}

PageView::ScrollRange PageView::fitVertically(double page, double viewport)
{
    const ScrollRange range = RangeFor(page, viewport);
    mVScrollFactor = range.factor;
    return range;
}

// The product is formed in 32 bits: factor 10 times the range of a large page passes
// what 16 bits hold.
qint32 PageView::leftAt(int hValue) const
{
    return -(qint32(mHScrollFactor) * hValue);
}
qint32 PageView::topAt(int vValue) const
{
    return -(qint32(mVScrollFactor) * vValue);
}

// x and y are measured on the moving page, so the grabbed point stays under the
// pointer until an edge of the page meets the viewport's inner edge.
float PageView::draggedLeft(double left, float x) const
{
    return float(left) - mDownX + x;
}
float PageView::draggedTop(double top, float y) const
{
    return float(top) - mDownY + y;
}

float PageView::LowestEdge(double inner, double page)
{
    return float(inner) - float(page);
}

qint32 PageView::PercentAt(double edge, double page, double viewport)
{
    const float overhang = float(page) - float(viewport);
    return RoundToInt32(std::fabs(float(edge)) / overhang * 100.0f);
}

std::optional<qint32> PageView::ValueAtPercent(qint16 percent, qint32 maximum)
{
    if (percent < 0 || percent > 100)
        return std::nullopt;
    return RoundToInt32(double(percent) / 100.0 * double(maximum));
}

}  // namespace vennamor
