#include "common/Twips.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vennamor {

int Twips::pixelsRounded() const
{
    const double exact = pixels();
    const double below = std::floor(exact);
    // exact - below is computed without error, where exact + 0.5 could round up a
    // value just under a half.
    const double nearest = exact - below >= 0.5 ? below + 1 : below;
    return int(std::clamp(nearest, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

}  // namespace vennamor
