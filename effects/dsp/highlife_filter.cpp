/*
 * Resets a CHighLifeFilter to its just-constructed state, noise seed included.
 */
#include "effects/dsp/highlife_filter.h"

void CHighLifeFilter::clear_filter()
{
    k = p = f = 0.0f;
    lastCutoff = lastResonance = kUnset;
    b0 = b1 = b2 = b3 = b4 = 0.0f;
    t1 = t2 = t3 = 0.0f;
    noiseState = kNoiseSeed;
}
