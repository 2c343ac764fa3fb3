#pragma once

#include <QtGlobal>

namespace vennamor {

// The preview's number conversions, with the widths and rounding its arithmetic
// depends on. Rounding is to the nearest, ties to even (the default rounding mode).

// A value rounded to a 16-bit integer; throws AppError("Overflow") out of range.
qint16 RoundToInt16(double value);
// A value rounded to a 32-bit integer; throws AppError("Overflow") out of range.
qint32 RoundToInt32(double value);

// The page's size at zoom 1.0 from the inner size of the unscaled holder: less 2 twips.
qint32 BaseSize(double holderInnerTwips);
// floor(base x zoom), the product in double precision.
qint32 ZoomedSize(qint32 base, float zoom);

// The largest canvas accepted: narrower than 11600 and lower than 14300 twips.
constexpr qint32 kMaxZoomWidth = 11600;
constexpr qint32 kMaxZoomHeight = 14300;

}  // namespace vennamor
