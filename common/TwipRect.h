#pragma once

#include "common/Twips.h"

#include <QRect>

namespace vennamor {

// A rectangle in twips, left, top, width and height, measured from the top-left
// corner of the container's client area.
class TwipRect {
public:
    constexpr TwipRect(Twips left, Twips top, Twips width, Twips height)
        : mLeft(left), mTop(top), mWidth(width), mHeight(height)
    {}
    static constexpr TwipRect fromTwips(double left, double top, double width, double height)
    {
        return TwipRect(Twips::fromTwips(left), Twips::fromTwips(top), Twips::fromTwips(width),
                        Twips::fromTwips(height));
    }

    constexpr Twips left() const { return mLeft; }
    constexpr Twips top() const { return mTop; }
    constexpr Twips width() const { return mWidth; }
    constexpr Twips height() const { return mHeight; }

    // In pixels, each of the four values rounded on its own by Twips::pixelsRounded(),
    // so that a size comes out the same wherever the rectangle sits.
    QRect pixelsRounded() const
    {
        return QRect(mLeft.pixelsRounded(), mTop.pixelsRounded(), mWidth.pixelsRounded(),
                     mHeight.pixelsRounded());
    }

private:
    Twips mLeft;
    Twips mTop;
    Twips mWidth;
    Twips mHeight;
};

}  // namespace vennamor
