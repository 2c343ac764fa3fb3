#pragma once

// Starts of the main window in tests, their tools and the benchmark are all alike:
// the start's one-in-a-hundred draw of the maker's home page is pinned to "not this
// time", and no browser is ever started from them, so that no start waits on a
// browser (or on a box about it) and every start does the same work.
#include "app/MainWindow.h"
#include "app/TestSeams.h"
#include "common/RandomSource.h"
#include "common/TestSeams.h"

namespace vennamor {

// Gives the start's draw a fixed fraction (n = 51, no page), then the program's own
// generator for every later draw (the run's file names).
class PinnedStartDraw : public RandomSource {
public:
    void Randomize() override
    {
        if (mStartDrawn)
            mTimer.Randomize();
    }
    double Rnd() override
    {
        if (mStartDrawn)
            return mTimer.Rnd();
        mStartDrawn = true;
        return 0.5;
    }

private:
    TimerRandom mTimer;
    bool mStartDrawn = false;
};

// startUp with the draw pinned and no browser.
inline void LoadPinned(MainWindow& form)
{
    PinnedStartDraw draw;
    const RandomOverride pinned(draw);
    MainWindowSeam::SetOpenUrl(form, [](const QString&) {});
    form.startUp();
}

}  // namespace vennamor
