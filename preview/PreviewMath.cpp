/*
 * Converts the preview's double-precision results to integers, throwing when the target type
 * cannot hold them. ZoomedSize checks for itself because it floors; the others share one rounding
 * template.
 */
#include "preview/PreviewMath.h"

#include "common/AppError.h"

#include <cmath>
#include <limits>

namespace vennamor {

namespace {

template <typename Int>
Int RoundChecked(double value)
{
    const double rounded = std::nearbyint(value);
    // Written as a negated in-range test so that NaN, which fails both comparisons, throws too.
    if (!(rounded >= double(std::numeric_limits<Int>::min()) &&
          rounded <= double(std::numeric_limits<Int>::max())))
        throw AppError(QStringLiteral("Overflow"));
    return Int(rounded);
}

}  // namespace

qint16 RoundToInt16(double value)
{
    return RoundChecked<qint16>(value);
}
qint32 RoundToInt32(double value)
{
    return RoundChecked<qint32>(value);
}

qint32 BaseSize(double holderInnerTwips)
{
    return RoundToInt32(holderInnerTwips - 2.0);
}

qint32 ZoomedSize(qint32 base, float zoom)
{
    // Flooring drops the fraction: 101 at zoom 1.5 is 151.5 and gives 151.
    const double product = std::floor(double(base) * double(zoom));
    if (!(product >= double(std::numeric_limits<qint32>::min()) &&
          product <= double(std::numeric_limits<qint32>::max())))
        throw AppError(QStringLiteral("Overflow"));
    return qint32(product);
}

}  // namespace vennamor
