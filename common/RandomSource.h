#pragma once

namespace vennamor {

// A pseudo-random source reseeded from the timer. A reseed is mixed into the running
// state, so reseeding twice within one timer tick does not repeat the draws.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Reseeds from the seconds since midnight, as a 32-bit float.
    virtual void Randomize() = 0;
    // The next fraction r, 0 <= r < 1.
    virtual double Rnd() = 0;
};

// The generator of the classic desktop Basic: a 24-bit linear congruential state,
// a reseed that replaces the upper 16 bits of the state from the seed's bits and
// keeps the lowest byte.
class TimerRandom : public RandomSource {
public:
    void Randomize() override;
    double Rnd() override;
    void RandomizeWith(double seed);  // Randomize with a given seed
    unsigned state() const { return mState; }

private:
    unsigned mState = 0x50000;
};

// Seconds since midnight, local time, as a 32-bit float.
float SecondsSinceMidnight();

// The program's source: a TimerRandom unless a test put its own in place.
RandomSource& CurrentRandom();

}  // namespace vennamor
