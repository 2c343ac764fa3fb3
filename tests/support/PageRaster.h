#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace vennamor {

// Pages of PDF files as pixels, to hold what a printer got against what was meant.

// Page `page` of `pdf` rasterised by pdftoppm at `dpi`; a null image when it fails.
QImage RasterPage(const QString& pdf, int page = 1, int dpi = 150);

// Grey levels below which a pixel counts as dark: black print, and anything drawn
// at all (a light grey outline too).
constexpr int kDark = 128;
constexpr int kAnyMark = 250;

// The bounding box of the dark pixels (grey below `below`); empty when there are none.
QRect DarkBox(const QImage& image, int below = kDark);

// Whether `a` and `b` are the same page to within one pixel: the same size, their
// dark boxes at most a pixel apart on every edge, and every dark pixel of each with a
// dark pixel of the other at most one pixel away. `why` says what differs.
bool SameWithinOnePixel(const QImage& a, const QImage& b, QString* why, int below = kDark);

// Whether the pages `a` and `b` (of one size) show the same within `region` to within
// one pixel: every dark pixel of each inside it with a dark pixel of the other at most
// one pixel away, wherever that lies. `why` says what differs.
bool SameWithinOnePixelIn(const QImage& a, const QImage& b, const QRect& region, QString* why,
                          int below = kDark);

}  // namespace vennamor
