#include "common/LabelRange.h"

#include <algorithm>

namespace vennamor {

namespace {
int OnTheSheet(int label)
{
    return std::clamp(label, 1, LabelRange::kLabels);
}
}  // namespace

LabelRange LabelRange::of(int first, int last)
{
    const int from = OnTheSheet(first);
    return LabelRange(from, std::max(from, OnTheSheet(last)));
}

LabelRange LabelRange::withFirst(int first) const
{
    const int from = OnTheSheet(first);
    return LabelRange(from, std::max(from, mLast));
}

LabelRange LabelRange::withLast(int last) const
{
    const int to = OnTheSheet(last);
    return LabelRange(std::min(mFirst, to), to);
}

QString LabelRange::spoken(const QString& verb) const
{
    if (mFirst == mLast)
        return QStringLiteral("%1 label %2 of %3").arg(verb).arg(mFirst).arg(kLabels);
    return QStringLiteral("%1 labels %2 to %3 of %4").arg(verb).arg(mFirst).arg(mLast).arg(kLabels);
}

}  // namespace vennamor
