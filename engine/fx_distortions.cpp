/*
 * Prepares, configures and runs the distortion slots. Resume reinitialises the fuzz and clip
 * channels, parameter changes reach only the four-band fuzz, and each block reads the other slots'
 * controls from the parameters before running one channel or a stereo pair in place.
 */
#include "engine/tessaro_fx.h"

void TessaroFX::resumeDistortions(double /*previousRate*/)
{
    for (auto& fuzz : distortions.fuzz)
        fuzz.init();
    for (auto& clip : distortions.clip)
        clip.resume(sampleRate);
}

void TessaroFX::setDistortionsParameter(int id, double value)
{
    if (id < kFuzzEqLDrive || id > kFuzzEqHDrive)
        return;
    const int channels = numOutputChannels == 2 ? 2 : 1;
    // Relies on the band-drive IDs being contiguous and in band order: kFuzzEqLDrive + 2 maps to
    // kLowDrive + 2.
    const unsigned band = Quadrafuzz::kLowDrive + static_cast<unsigned>(id - kFuzzEqLDrive);
    for (int c = 0; c < channels; ++c)
        distortions.quadrafuzz[c].setParameterValue(band, static_cast<float>(value));
}

void TessaroFX::processDistortions(int index, float** buffers, int numSamples)
{
    const bool stereo = numOutputChannels == 2;
    const int channels = stereo ? 2 : 1;
    DistortionGroup& d = distortions;
    switch (index)
    {
    case kDistofuzz:
    {
        const float drive = param(kFuzzDrive);
        // gain = 0.9 v + 0.1 in double, stored as float; the knob is clamped first.
        const float knob = param(kFuzzGain);
        // Knob 0 gives a gain of 0.1, 0.5 gives 0.55 and 1 gives 1.0; values outside 0..1 take the
        // nearer end.
        const double gainKnob = knob >= 0.0f ? (knob <= 1.0f ? knob : 1.0f) : 0.0f;
        const float gain = static_cast<float>(0.9 * gainKnob + 0.1);
        for (int c = 0; c < channels; ++c)
        {
            d.fuzz[c].setGainValue(gain);
            d.fuzz[c].setDrive(drive);
        }
        // With two channels the pair runs sample by sample; otherwise only the first buffer is
        // processed.
        if (stereo)
            Fuzz::processPair(d.fuzz[0], d.fuzz[1], buffers[0], buffers[1], numSamples);
        else
            d.fuzz[0].process(buffers[0], numSamples);
        break;
    }
    case kRageclip:
    {
        const float drive = param(kClipDrive);
        const float tune = param(kClipTune);
        for (int c = 0; c < channels; ++c)
            d.clip[c].setControls(drive, tune);
        if (stereo)
            RageClipChannel::processPair(d.clip[0], d.clip[1], buffers[0], buffers[1], numSamples);
        else
            d.clip[0].process(buffers[0], numSamples);
        break;
    }
    // The four-band fuzz takes its band drives from setDistortionsParameter, not here; in mono it
    // reads and writes buffer 0.
    case kFourBandFuzz:
        if (stereo)
            Quadrafuzz::processPair(d.quadrafuzz[0], d.quadrafuzz[1], buffers[0], buffers[1], static_cast<unsigned>(numSamples));
        else
            d.quadrafuzz[0].process(buffers[0], buffers[0], static_cast<unsigned>(numSamples));
        break;
    case kBitReducer:
        // The bit reducer is one shared instance and takes the buffer array whole.
        d.bitReducer.setReduceRate(param(kBitReduce));
        d.bitReducer.setDryWet(param(kBitReduceDW));
        d.bitReducer.process(buffers, numSamples);
        break;
    case kOverdrive:
    {
        for (int c = 0; c < channels; ++c)
        {
            d.overdrive[c].setDrive(param(kOverdriveGain));
            d.overdrive[c].setDryWet(param(kOverdriveDW));
        }
        if (stereo)
            Overdrive::processPair(d.overdrive[0], d.overdrive[1], buffers[0], buffers[1], numSamples);
        else
            d.overdrive[0].process(buffers[0], numSamples);
        break;
    }
    default:
        break;
    }
}
