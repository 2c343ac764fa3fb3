#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace vennamor {

// Pages of PDF files as pixels, to hold what a printer got against what was meant.

// Page `page` of `pdf` rasterised by pdftoppm at `dpi`; a null image when it fails.
QImage RasterPage(const QString& pdf, int page = 1, int dpi = 150);

// The bounding box of the dark pixels (grey below 128); empty when there are none.
QRect DarkBox(const QImage& image);

// Whether `a` and `b` are the same page to within one pixel: the same size, their
// dark boxes at most a pixel apart on every edge, and every dark pixel of each with a
// dark pixel of the other at most one pixel away. `why` says what differs.
bool SameWithinOnePixel(const QImage& a, const QImage& b, QString* why);

}  // namespace vennamor
