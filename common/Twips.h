#pragma once

#include <QRect>
#include <cmath>

// Positions and sizes inside the windows are kept in twips: 1440 to the inch, 15 to
// one logical (96 dpi) pixel.
constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
inline int TwipsToPixels(double twips) { return int(std::lround(twips / kTwipsPerPixel)); }
constexpr double PixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

// A rectangle given in twips (left, top, width, height), in pixels.
constexpr QRect TwipRect(int left, int top, int width, int height)
{
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                 height / kTwipsPerPixel);
}
