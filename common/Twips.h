#pragma once

namespace vennamor {

// Positions and sizes inside the windows are kept in twips: 1440 to the inch, 15 to
// one logical (96 dpi) pixel. A value is built by name from twips or from pixels and
// read back in either; fractions of a twip are kept as they are.
class Twips {
public:
    static constexpr int kPerPixel = 15;

    constexpr Twips() = default;
    static constexpr Twips fromTwips(double twips) { return Twips(twips); }
    static constexpr Twips fromPixels(double pixels) { return Twips(pixels * kPerPixel); }

    constexpr double twips() const { return mTwips; }
    // The exact place in pixels, fractions and all.
    constexpr double pixels() const { return mTwips / kPerPixel; }
    // The nearest whole pixel; halfway between two, the larger one (floor(pixels +
    // 0.5)). Halves do not round away from 0, so that moving a box by whole pixels
    // moves its widget by as many, on both sides of the parent's corner. Beyond the
    // range of int the value is clamped.
    int pixelsRounded() const;

    constexpr Twips operator-() const { return Twips(-mTwips); }
    constexpr Twips operator+(Twips other) const { return Twips(mTwips + other.mTwips); }
    constexpr Twips operator-(Twips other) const { return Twips(mTwips - other.mTwips); }
    constexpr Twips operator*(double factor) const { return Twips(mTwips * factor); }
    constexpr Twips operator/(double divisor) const { return Twips(mTwips / divisor); }
    Twips& operator+=(Twips other)
    {
        mTwips += other.mTwips;
        return *this;
    }
    Twips& operator-=(Twips other)
    {
        mTwips -= other.mTwips;
        return *this;
    }

    constexpr bool operator==(Twips other) const { return mTwips == other.mTwips; }
    constexpr bool operator!=(Twips other) const { return mTwips != other.mTwips; }
    constexpr bool operator<(Twips other) const { return mTwips < other.mTwips; }
    constexpr bool operator<=(Twips other) const { return mTwips <= other.mTwips; }
    constexpr bool operator>(Twips other) const { return mTwips > other.mTwips; }
    constexpr bool operator>=(Twips other) const { return mTwips >= other.mTwips; }

private:
    explicit constexpr Twips(double twips) : mTwips(twips) {}

    double mTwips = 0;
};

constexpr Twips operator*(double factor, Twips value)
{
    return value * factor;
}

}  // namespace vennamor
