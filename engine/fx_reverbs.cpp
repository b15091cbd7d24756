/*
 * Drives the two reverb slots. The REVERB is set up from the start values and rebuilt only when
 * the rate changes, and the SYNTHVERB is muted on construction, on resume and when its slot is
 * reset. Parameter changes go straight to the matching reverb, and a block runs the selected one
 * in place on both buffers.
 */
#include "engine/tessaro_fx.h"

void TessaroFX::constructReverbs()
{
    // The REVERB starts from the stored start values; the SYNTHVERB keeps the settings
    // it was built with (which the start values of its parameters mirror).
    ReverbEngine& reverb = reverbs.reverb;
    reverb.setDry(param(kRev3Dry));
    reverb.setWet(param(kRev3Wet));
    reverb.setSize(param(kRev3Size));
    reverb.setLoCut(param(kRev3LoCut));
    reverb.setHiCut(param(kRev3HiCut));
    reverbs.synthverb.mute();
}

void TessaroFX::resumeReverbs(double previousRate)
{
    // At an unchanged rate the REVERB keeps its state across a resume.
    if (sampleRate != previousRate)
        reverbs.reverb.prepare(sampleRate);
    reverbs.synthverb.mute();
}

void TessaroFX::setReverbsParameter(int id, double value)
{
    const float f = static_cast<float>(value);
    switch (id)
    {
    case kRev3Dry:
        reverbs.reverb.setDry(f);
        break;
    case kRev3Wet:
        reverbs.reverb.setWet(f);
        break;
    case kRev3Size:
        reverbs.reverb.setSize(f);
        break;
    case kRev3LoCut:
        reverbs.reverb.setLoCut(f);
        break;
    case kRev3HiCut:
        reverbs.reverb.setHiCut(f);
        break;
    case kRev1Dry:
        // The SYNTHVERB's dry and wet levels are scaled down here; its room size and damping take
        // the value as it is.
        reverbs.synthverb.setdry(static_cast<float>(value * 0.5));
        break;
    case kRev1Wet:
        reverbs.synthverb.setwet(static_cast<float>(value * 0.3333333432674408));
        break;
    case kRev1Size:
        reverbs.synthverb.setroomsize(f);
        break;
    case kRev1Filt:
        reverbs.synthverb.setdamp(f);
        break;
    default:
        break;
    }
}

void TessaroFX::resetReverbs(int index, bool /*selected*/)
{
    if (index == kReverb)
        reverbs.reverb.clear();
    else if (index == kSynthverb)
        reverbs.synthverb.mute();
}

void TessaroFX::processReverbs(int index, float** buffers, int numSamples)
{
    // An empty or negative block runs neither reverb.
    if (numSamples <= 0)
        return;
    if (index == kReverb)
        reverbs.reverb.process(buffers[0], buffers[1], numSamples);
    else if (index == kSynthverb)
        reverbs.synthverb.processreplace(buffers[0], buffers[1], buffers[0], buffers[1], numSamples, 1);
}
