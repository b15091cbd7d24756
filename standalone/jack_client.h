#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "standalone/audio_side.h"

// The JACK client: its ports, the process callback that runs the audio side, and the
// server's events as flags the main thread reads. Only the process callback runs on the
// audio thread.
class JackClient
{
public:
    ~JackClient();

    // Opens the client (never starting a server). Null, with a message in error, when no
    // server answers or the client cannot be made.
    static std::unique_ptr<JackClient> open(const std::string& name, AudioSide& audio, std::string& error);

    // Starts processing; then connects the ports (an empty list: the first two physical
    // ports). Failed connections are reported in warnings.
    bool activate(std::string& error);
    void connect(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                 std::vector<std::string>& warnings);

    std::string name() const;
    double sampleRate() const { return rate.load(); }
    uint32_t period() const { return bufferSize.load(); }
    float dspLoad() const;
    uint32_t xruns() const { return xrunCount.load(); }
    // JACK's frame time of the first period processed, or -1 before it.
    int64_t firstFrame() const { return firstCycle.load(); }

    // The server changed its rate since the last call (the engine must be prepared again).
    bool takeRateChange() { return rateChanged.exchange(false); }
    // The server went away; the reason JACK gave.
    bool serverGone() const { return shutDown.load(); }
    std::string shutdownReason() const;

private:
    explicit JackClient(AudioSide& audio) : audio(audio) {}
    static int process(jack_nframes_t frames, void* self);

    AudioSide& audio;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {nullptr, nullptr};
    jack_port_t* outputs[2] = {nullptr, nullptr};
    jack_port_t* midiIn = nullptr;
    bool active = false;

    std::atomic<double> rate{48000.0};
    std::atomic<uint32_t> bufferSize{0};
    std::atomic<uint32_t> xrunCount{0};
    std::atomic<bool> rateChanged{false};
    std::atomic<bool> shutDown{false};
    std::atomic<int64_t> firstCycle{-1};
    char reason[256] = {};

    static constexpr uint32_t kMaxMidiEvents = 512;
    AudioSide::MidiEvent midi[kMaxMidiEvents];
};
