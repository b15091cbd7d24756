// The tessaro program on a private dummy JACK server: it refuses to run without a server,
// keeps its state through a signal or a vanishing server, and takes period changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <fstream>
#include <thread>
#include <vector>

#include <jack/midiport.h>

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "jack_rig.h"
#include "standalone/standalone_state.h"

namespace {

using namespace JackRig;

// Two tones and a little noise, different on each side.
float signalAt(size_t i, int channel)
{
    const double t = static_cast<double>(i) / 48000.0;
    uint32_t seed = static_cast<uint32_t>(i * 2654435761u + static_cast<uint32_t>(channel) * 97u);
    seed ^= seed >> 13;
    seed *= 1274126177u;
    const float noise = static_cast<float>(seed >> 9) / 8388608.0f - 1.0f;
    return static_cast<float>(0.4 * std::sin(2.0 * M_PI * (channel ? 330.0 : 220.0) * t)
                              + 0.2 * std::sin(2.0 * M_PI * 1250.0 * t)) + 0.02f * noise;
}

// The test's side of the graph: a player (audio and MIDI out) and a recorder, two clients so
// that JACK orders player, program, recorder within one period.
class Harness
{
public:
    using MidiAt = std::function<std::vector<std::vector<uint8_t>>(int64_t frame)>;

    // sequential: the player plays and the recorder keeps one sample after the other, however
    // JACK's frame time moves (a period change may skip frames); otherwise both follow the
    // frame time from a common start.
    Harness(size_t length, MidiAt midi, bool sequential = false)
        : length(length), midiAt(std::move(midi)), sequential(sequential)
    {
        for (auto& channel : recorded)
            channel.resize(length);
        periodChanges.reserve(64);
        jack_status_t status{};
        player = jack_client_open("rig-play", JackNoStartServer, &status);
        recorder = jack_client_open("rig-rec", JackNoStartServer, &status);
        if (!player || !recorder)
            return;
        playPorts[0] = jack_port_register(player, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        playPorts[1] = jack_port_register(player, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midiPort = jack_port_register(player, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        recordPorts[0] = jack_port_register(recorder, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recordPorts[1] = jack_port_register(recorder, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(player, &Harness::play, this);
        jack_set_process_callback(recorder, &Harness::record, this);
        jack_set_xrun_callback(
            recorder,
            [](void* arg) {
                static_cast<Harness*>(arg)->xrunSeen.store(true);
                return 0;
            },
            this);
        ready = jack_activate(player) == 0 && jack_activate(recorder) == 0;
    }

    ~Harness()
    {
        for (jack_client_t* c : {player, recorder})
            if (c)
            {
                jack_deactivate(c);
                jack_client_close(c);
            }
    }

    bool connect(const std::string& program)
    {
        return ready && jack_connect(player, "rig-play:out_l", (program + ":in_left").c_str()) == 0
               && jack_connect(player, "rig-play:out_r", (program + ":in_right").c_str()) == 0
               && jack_connect(player, "rig-play:midi_out", (program + ":midi_in").c_str()) == 0
               && jack_connect(recorder, (program + ":out_left").c_str(), "rig-rec:in_l") == 0
               && jack_connect(recorder, (program + ":out_right").c_str(), "rig-rec:in_r") == 0;
    }

    // Plays the signal from a period a little ahead, records the same frames; true once all
    // is recorded.
    bool playAndRecord(double seconds)
    {
        armed.store(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (recordedFrames.load() >= length || finished.load())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    int64_t start() const { return startFrame.load(); }
    bool sawGap() const { return gap.load(); }
    std::vector<float> recorded[2];
    std::vector<size_t> periodChanges; // recorder: where the period changed (read after the run)

private:
    static int play(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Harness*>(arg);
        const int64_t now = jack_last_frame_time(self->player);
        if (self->armed.load() && self->startFrame.load() < 0)
            self->startFrame.store(now + 16 * static_cast<int64_t>(n));
        int64_t start = self->startFrame.load();
        if (self->sequential && start >= 0)
        {
            start = now - self->played;
            self->played += n;
        }
        void* midi = jack_port_get_buffer(self->midiPort, n);
        jack_midi_clear_buffer(midi);
        for (int c = 0; c < 2; ++c)
        {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->playPorts[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                const int64_t at = now + i - start;
                out[i] = start >= 0 && at >= 0 && at < static_cast<int64_t>(self->length) ? signalAt(static_cast<size_t>(at), c) : 0.0f;
            }
        }
        if (start >= 0 && now >= start && now - start < static_cast<int64_t>(self->length))
            for (const auto& message : self->midiAt(now - start))
                jack_midi_event_write(midi, 0, message.data(), message.size());
        return 0;
    }

    static int record(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Harness*>(arg);
        const int64_t now = jack_last_frame_time(self->recorder);
        int64_t start = self->startFrame.load();
        if (self->sequential && start >= 0)
        {
            start = now - self->recordedCount;
            self->recordedCount += n;
        }
        if (start < 0 || now + n <= start)
            return 0;
        if (now + n >= start + static_cast<int64_t>(self->length))
            self->finished.store(true);
        if (self->lastRecorded >= 0 && now != self->lastRecorded + static_cast<int64_t>(n))
            self->gap.store(true);
        self->lastRecorded = now;
        // A missed cycle (an xrun on a busy machine) hands out stale buffers as a period
        // change does: it is marked like one.
        const bool xrun = self->xrunSeen.exchange(false);
        if ((xrun || (self->lastPeriod != n && self->lastPeriod != 0))
            && self->periodChanges.size() < self->periodChanges.capacity())
            self->periodChanges.push_back(static_cast<size_t>(std::max<int64_t>(0, now - start)));
        self->lastPeriod = n;
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const int64_t at = now + i - start;
            if (at < 0 || at >= static_cast<int64_t>(self->length))
                continue;
            for (int c = 0; c < 2; ++c)
                self->recorded[c][static_cast<size_t>(at)] = static_cast<const float*>(jack_port_get_buffer(self->recordPorts[c], n))[i];
            self->recordedFrames.fetch_add(1);
        }
        return 0;
    }

    size_t length;
    MidiAt midiAt;
    bool sequential;
    int64_t played = 0;        // player: samples played in sequential mode
    int64_t recordedCount = 0; // recorder: samples kept in sequential mode
    std::atomic<bool> finished{false};
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* playPorts[2] = {};
    jack_port_t* recordPorts[2] = {};
    jack_port_t* midiPort = nullptr;
    bool ready = false;
    std::atomic<bool> armed{false};
    std::atomic<int64_t> startFrame{-1};
    std::atomic<size_t> recordedFrames{0};
    std::atomic<bool> gap{false};
    int64_t lastRecorded = -1;
    jack_nframes_t lastPeriod = 0;
    std::atomic<bool> xrunSeen{false};
};

std::string chunkOf(std::vector<std::pair<int32_t, double>> settings)
{
    std::array<float, kNumParameters> values{};
    for (int32_t id = 0; id < kNumParameters; ++id)
        values[static_cast<size_t>(id)] = parameterTable()[static_cast<size_t>(id)].engineStart;
    for (const auto& [id, value] : settings)
        values[static_cast<size_t>(id)] = static_cast<float>(value);
    return buildEngineChunk(values, "");
}

TEST(StandaloneJack, WithoutAServerItSaysSoAndExitsWithOne)
{
    ::setenv("JACK_DEFAULT_SERVER", ("tessaro-nobody-" + std::to_string(::getpid())).c_str(), 1);
    Program program({"--no-gui"});
    EXPECT_EQ(program.waitExit(20.0), 1);
    EXPECT_NE(program.errors().find("no JACK server is running"), std::string::npos) << program.errors();
}

} // namespace

namespace {

StandaloneState stateWith(std::vector<std::pair<int32_t, double>> settings, const std::string& name, double tempo)
{
    StandaloneState state;
    state.engineChunk = chunkOf(std::move(settings));
    state.presetName = name;
    state.tempo = tempo;
    return state;
}

TEST(StandaloneJack, ASignalOrAVanishingServerLeavesTheStateSaved)
{
    Server server(256, 2.0);
    ASSERT_TRUE(server.ok());
    const std::string home = temporaryFolder();
    const std::string path = home + "/config/Tessaro/standalone.state";
    ASSERT_TRUE(saveStandaloneState(path, stateWith({{kFx1Id, effectValue(kPhaser)}}, "Before", 120.0)));
    const std::map<std::string, std::string> env{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"},
                                                 {"TESSARO_RESOURCES", home}};
    StandaloneState saved;
    std::string error, moved;
    {
        Program program({"--no-gui", "--no-connect", "--tempo", "97"}, env);
        ASSERT_TRUE(program.waitForPorts("Tessaro")) << program.errors();
        EXPECT_EQ(program.stop(SIGTERM), 0) << program.errors();
        ASSERT_EQ(loadStandaloneState(path, saved, error, moved), StateLoad::Loaded) << error;
        EXPECT_EQ(saved.tempo, 97.0) << "the tempo given on the command line was saved";
        EXPECT_EQ(saved.presetName, "Before");
        EXPECT_EQ(parseEngineChunk(saved.engineChunk.data(), saved.engineChunk.size()).values[kFx1Id],
                  static_cast<float>(effectValue(kPhaser)));
    }
    {
        Program program({"--no-gui", "--no-connect", "--tempo", "101"}, env);
        ASSERT_TRUE(program.waitForPorts("Tessaro")) << program.errors();
        for (int i = 0; i < 200 && program.errors().find("running as") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.kill();
        EXPECT_EQ(program.waitExit(20.0), 1);
        EXPECT_NE(program.errors().find("JACK server went away"), std::string::npos) << program.errors();
        ASSERT_EQ(loadStandaloneState(path, saved, error, moved), StateLoad::Loaded) << error;
        EXPECT_EQ(saved.tempo, 101.0);
    }
    removeFolder(home);
}

TEST(StandaloneJack, ADamagedStateIsKeptAsideWithAMessage)
{
    Server server(256, 2.0);
    ASSERT_TRUE(server.ok());
    const std::string home = temporaryFolder();
    const std::string path = home + "/mine.state";
    {
        std::ofstream damaged(path);
        damaged << "half a state";
    }
    Program program({"--no-gui", "--no-connect", "--state", path}, {{"HOME", home}});
    ASSERT_TRUE(program.waitForPorts("Tessaro")) << program.errors();
    EXPECT_EQ(program.stop(SIGINT), 0);
    EXPECT_NE(program.errors().find("is refused"), std::string::npos) << program.errors();
    EXPECT_EQ(readFile(path + ".damaged"), "half a state");
    StandaloneState saved;
    std::string error, moved;
    EXPECT_EQ(loadStandaloneState(path, saved, error, moved), StateLoad::Loaded) << "a fresh state in its place";
    removeFolder(home);
}

TEST(StandaloneJack, PeriodChangesMidRunStayFiniteAndClickFree)
{
    Server server(256, 2.0);
    ASSERT_TRUE(server.ok());
    const std::string home = temporaryFolder();
    const std::string path = home + "/delay.state";
    ASSERT_TRUE(saveStandaloneState(path, stateWith({{kFx1Id, effectValue(kLpFilter)}}, "", 120.0)));
    Program program({"--no-gui", "--no-connect", "--state", path}, {{"HOME", home}});
    ASSERT_TRUE(program.waitForPorts("Tessaro")) << program.errors();
    const size_t length = 48000 * 4;
    Harness harness(length, [](int64_t) { return std::vector<std::vector<uint8_t>>{}; }, true);
    ASSERT_TRUE(harness.connect("Tessaro"));
    std::thread changer([] {
        // The dummy driver runs in real time after a change; periods this long keep a
        // shared machine from missing cycles, which would read as clicks of its own.
        for (const char* frames : {"1024", "512", "2048", "256"})
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            std::system((std::string("jack_bufsize ") + frames + " >/dev/null 2>&1").c_str());
        }
    });
    const bool done = harness.playAndRecord(120.0);
    changer.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(program.running()) << program.errors();

    // The input's steepest step is under 0.1, and a low-pass filter makes it smoother. A period change that disturbed the engine would show as a jump far
    // beyond what the effects make of a smooth input. While JACK rebuilds its graph for a
    // new period it hands its clients one period of stale buffers (the recorder sees a
    // period twice): two of the longest periods around each change, and around each cycle
    // JACK reports as missed, are left out.
    ASSERT_GE(harness.periodChanges.size(), 2u) << "jack_bufsize changed the period";
    double steepest = 0.0, loudest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 1; i < length; ++i)
        {
            const float v = harness.recorded[c][i];
            ASSERT_TRUE(std::isfinite(v)) << i;
            loudest = std::max(loudest, static_cast<double>(std::fabs(v)));
            bool nearChange = false;
            for (const size_t at : harness.periodChanges)
                nearChange = nearChange || (i + 2048 >= at && i < at + 2048);
            if (!nearChange)
                steepest = std::max(steepest, static_cast<double>(std::fabs(v - harness.recorded[c][i - 1])));
        }
    EXPECT_GT(loudest, 0.1) << "the program played";
    EXPECT_LT(steepest, 0.3);
    RecordProperty("steepest_step", std::to_string(steepest));
    EXPECT_EQ(program.stop(SIGTERM), 0);
    removeFolder(home);
}

} // namespace
