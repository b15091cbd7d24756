#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Step2
{
    int32_t index = 0;
    double startPosition = 0.0; // quarter notes from the pattern start
    double value = 0.5;
    double defaultValue = 0.5;
    int32_t sampleOffset = 0; // sample of the current block at which the step last began
};

struct StepMessage
{
    double value = 0.0;
    int32_t stepIndex = 0;
    int64_t sampleOffset = 0;
};

// One track of steps spread evenly over one bar of four quarter notes. Step starts are
// posted as messages, with their sample offset in the block, for a sample-accurate
// consumer on the audio thread.
class StepTrack
{
public:
    static constexpr int kFifoSize = 255;

    StepTrack();

    // Allocates: construction time only.
    void setNbStep(int n);
    Step2* getStep(int i);
    void setStepValue(int i, double v);

    void process(int numSamples);
    void play(double ppq);
    void addStepMsg(Step2* step);
    void resetStepFifo();

    // The consumer takes messages from slot 0 upwards and lowers fifoCount by one for
    // each one it takes.
    std::array<StepMessage, kFifoSize>& getFifoStep() { return fifo; }

    int32_t nbSteps = 0;
    std::vector<Step2> steps;
    std::array<StepMessage, kFifoSize> fifo{};
    int32_t fifoCount = 0;
    int32_t fifoRead = 0;
    bool fifoOverflow = false;
    int32_t currentStep = 0;
    double samplesPerBeat = 22050.0;
    double stepLength = 0.125;
    double patternPosition = 0.0;
    double stepPhase = 0.0;
    bool stepChanged = false;
    bool muteMessages = true;
    double defaultValue = 0.5;

    // What the last run of additions left of its binade and of its way to the limit, so the
    // next block goes on from there instead of working it out again.
    struct Run
    {
        double x = 0.0;
        double inc = 0.0;
        double limit = 0.0;
        double d = 0.0;
        int64_t room = 0;
        int64_t reach = 0;
        bool known = false;
    };

private:
    static void runFrom(Run& run, double x, double inc, double limit);
    Run positionRun;
    Run phaseRun;
};

class StepSequencer
{
public:
    static constexpr int kNbTracks = 4;

    void process(int numSamples);
    void play(double ppq);
    void updateTempo(double tempo, double sampleRate);
    StepTrack* getStepTrack(int i);
    StepTrack* getTrackFifoStep(int i) { return getStepTrack(i); }

    int32_t nbTracks = kNbTracks;
    std::array<StepTrack, kNbTracks> tracks;
};
