#include "common/RandomSource.h"
#include "common/TestSeams.h"

#include <QTime>
#include <cstring>

namespace vennamor {

void TimerRandom::RandomizeWith(double seed)
{
    quint64 bits;
    std::memcpy(&bits, &seed, sizeof bits);
    const quint32 hi = quint32(bits >> 32);
    const quint32 s = ((hi & 0xFFFF) ^ (hi >> 16)) & 0xFFFF;
    // The lowest byte of the running state stays: a reseed with a value used before
    // does not bring the earlier draws back.
    mState = (mState & 0xFF) | (s << 8);
}

void TimerRandom::Randomize()
{
    RandomizeWith(double(SecondsSinceMidnight()));
}

double TimerRandom::Rnd()
{
    mState = (mState * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return double(mState) / 16777216.0;
}

float SecondsSinceMidnight()
{
    return float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
}

namespace {
RandomSource* gRandom = nullptr;
}

RandomSource& CurrentRandom()
{
    static TimerRandom timerRandom;
    return gRandom ? *gRandom : timerRandom;
}

RandomOverride::RandomOverride(RandomSource& source) : mPrevious(gRandom)
{
    gRandom = &source;
}

RandomOverride::~RandomOverride()
{
    gRandom = mPrevious;
}

}  // namespace vennamor
