#include "effects/gater2.h"

#include <algorithm>
#include <cmath>

void Gater2::init(int rate)
{
    if (rate <= 0)
        rate = 44100;
    sampleRate = rate;
    attackSamples = static_cast<int32_t>(2LL * rate / 1000);
    releaseSamples = static_cast<int32_t>(8LL * rate / 1000);
    attackLength = attackSamples;
    releaseLength = releaseSamples;

    attackTable.assign(static_cast<size_t>(attackSamples), 0.0);
    for (int32_t i = 0; i < attackSamples; ++i)
        attackTable[i] = i / attackLength;
    // Square-root fall: the gain drops slowly at first, so short gates keep their body.
    releaseTable.assign(static_cast<size_t>(releaseSamples), 0.0);
    for (int32_t i = 0; i < releaseSamples; ++i)
        releaseTable[i] = std::sqrt((releaseLength - i) / releaseLength);

    setValue(value);
    start();
}

void Gater2::setValue(float v)
{
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    value = v;
    // Never shorter than 20 ms, so the shortest gate is still a note rather than a click.
    const int32_t minimum = static_cast<int32_t>(sampleRate * 20LL / 1000);
    const double open = (static_cast<double>(size) - releaseLength - minimum) * v + minimum;
    gateLength = std::max(minimum, static_cast<int32_t>(open));
}
