/*
 * Wraps a JACK client. open creates it, registers two audio inputs, two audio outputs and one MIDI
 * input, and installs callbacks. These callbacks turn the server's rate, buffer-size, xrun and
 * shutdown events into atomics that the main thread polls. Once activated, the server calls
 * process on its own thread each period. process gathers the port buffers, the period's MIDI
 * messages and the transport's BBT position, and hands them to the AudioSide.
 */
#include "standalone/jack_client.h"

#include <cstring>

#include <jack/midiport.h>
#include <jack/transport.h>

JackClient::~JackClient()
{
    if (client)
    {
        // Deactivation is only attempted for a client that was activated and whose server is still
        // there. Any client that was opened is closed.
        if (active && !shutDown.load())
            jack_deactivate(client);
        jack_client_close(client);
    }
}

std::unique_ptr<JackClient> JackClient::open(const std::string& name, AudioSide& audio, std::string& error)
{
    // The constructor is private, so make_unique cannot reach it. On any failure below, the
    // unique_ptr deletes the object, and its destructor closes a client that was opened.
    std::unique_ptr<JackClient> self(new JackClient(audio));
    jack_status_t status{};
    self->client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!self->client)
    {
        // JackNoStartServer forbids starting a server, so JackServerFailed means none answered.
        if (status & JackServerFailed)
            error = "no JACK server is running (start one, for example with qjackctl, jackd or PipeWire's JACK layer)";
        else if (status & JackNameNotUnique)
            error = "the JACK client name \"" + name + "\" is taken";
        else
            error = "the JACK server refused the client (status 0x" + std::to_string(status) + ")";
        return nullptr;
    }
    // Index i names an input and 2 + i the matching output: left at 0, right at 1.
    const char* ports[] = {"in_left", "in_right", "out_left", "out_right"};
    for (int i = 0; i < 2; ++i)
    {
        self->inputs[i] = jack_port_register(self->client, ports[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        self->outputs[i] = jack_port_register(self->client, ports[2 + i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    self->midiIn = jack_port_register(self->client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!self->inputs[0] || !self->inputs[1] || !self->outputs[0] || !self->outputs[1] || !self->midiIn)
    {
        error = "the JACK ports cannot be registered";
        return nullptr;
    }
    // The rate and period are read now, before any callback, so the engine can be prepared before
    // activation.
    self->rate.store(jack_get_sample_rate(self->client));
    self->bufferSize.store(jack_get_buffer_size(self->client));
    jack_set_process_callback(self->client, &JackClient::process, self.get());
    jack_set_sample_rate_callback(
        self->client,
        [](jack_nframes_t rate, void* arg) {
            auto* me = static_cast<JackClient*>(arg);
            // exchange returns the previous rate, so the flag is raised only when the rate really
            // differs; a callback reporting the same rate raises nothing.
            if (me->rate.exchange(rate) != rate)
                me->rateChanged.store(true);
            return 0;
        },
        self.get());
    jack_set_buffer_size_callback(
        self->client,
        [](jack_nframes_t frames, void* arg) {
            // The audio side needs nothing when the period changes; the size is only kept for
            // period().
            static_cast<JackClient*>(arg)->bufferSize.store(frames);
            return 0;
        },
        self.get());
    jack_set_xrun_callback(
        self->client,
        [](void* arg) {
            // xruns are only counted; xruns() reports the running total.
            static_cast<JackClient*>(arg)->xrunCount.fetch_add(1);
            return 0;
        },
        self.get());
    jack_on_info_shutdown(
        self->client,
        [](jack_status_t, const char* why, void* arg) {
            auto* me = static_cast<JackClient*>(arg);
            // Copying stops one byte short, so the zeroed last byte of reason stays a terminator.
            // The reason is written before the flag is set, so a reader who sees serverGone gets
            // the whole text.
            std::strncpy(me->reason, why ? why : "", sizeof me->reason - 1);
            me->shutDown.store(true);
        },
        self.get());
    return self;
}

bool JackClient::activate(std::string& error)
{
    if (jack_activate(client) != 0)
    {
        error = "the JACK client cannot be activated";
        return false;
    }
    active = true;
    return true;
}

void JackClient::connect(const std::vector<std::string>& inputNames, const std::vector<std::string>& outputNames,
                         std::vector<std::string>& warnings)
{
    auto portsOf = [this](const std::vector<std::string>& named, unsigned long flags) {
        // Given names are used as they stand. Only an empty list falls back to at most two
        // physical ports: physical outputs for capture and physical inputs for playback.
        std::vector<std::string> out = named;
        if (out.empty())
            if (const char** found = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags))
            {
                for (int i = 0; found[i] && i < 2; ++i)
                    out.emplace_back(found[i]);
                jack_free(found);
            }
        return out;
    };
    const auto capture = portsOf(inputNames, JackPortIsOutput);
    const auto playback = portsOf(outputNames, JackPortIsInput);
    // Only the first two names are used. A missing second name leaves that port unconnected, with
    // no warning.
    for (size_t i = 0; i < capture.size() && i < 2; ++i)
        if (jack_connect(client, capture[i].c_str(), jack_port_name(inputs[i])) != 0)
            warnings.push_back("cannot connect " + capture[i] + " to " + jack_port_name(inputs[i]));
    // Playback ports connect the same way. After both loops, a single capture port, named or
    // physical, is also wired to the right input; a failure there is not reported.
    for (size_t i = 0; i < playback.size() && i < 2; ++i)
        if (jack_connect(client, jack_port_name(outputs[i]), playback[i].c_str()) != 0)
            warnings.push_back("cannot connect " + std::string(jack_port_name(outputs[i])) + " to " + playback[i]);
    // One capture port feeds both inputs, one playback port takes the left output.
    if (inputNames.size() == 1 || (inputNames.empty() && capture.size() == 1))
        jack_connect(client, capture[0].c_str(), jack_port_name(inputs[1]));
}

std::string JackClient::name() const
{
    // This is the name the server actually granted, which JACK can make unique when the requested
    // one is taken.
    return client ? jack_get_client_name(client) : std::string();
}

float JackClient::dspLoad() const
{
    // After shutdown, or with no client, the load reads 0 instead of asking the server.
    return client && !shutDown.load() ? jack_cpu_load(client) : 0.0f;
}

std::string JackClient::shutdownReason() const
{
    return reason;
}

int JackClient::process(jack_nframes_t frames, void* arg)
{
    auto* self = static_cast<JackClient*>(arg);
    // The first period's frame time is recorded once; -1 means no period yet, and only the process
    // thread writes it.
    if (self->firstCycle.load(std::memory_order_relaxed) < 0)
        self->firstCycle.store(jack_last_frame_time(self->client), std::memory_order_relaxed);
    const float* in[2];
    float* out[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c] = static_cast<const float*>(jack_port_get_buffer(self->inputs[c], frames));
        out[c] = static_cast<float*>(jack_port_get_buffer(self->outputs[c], frames));
    }
    uint32_t count = 0;
    // Empty events and events longer than 3 bytes are skipped, since MidiEvent holds 3 bytes. Past
    // kMaxMidiEvents, the rest of the period's events are dropped. JACK delivers the events in
    // time order, as process_rt expects.
    if (void* buffer = jack_port_get_buffer(self->midiIn, frames))
    {
        const uint32_t events = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < events && count < kMaxMidiEvents; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
                continue;
            AudioSide::MidiEvent& m = self->midi[count++];
            m.frame = event.time;
            m.size = static_cast<uint32_t>(event.size);
            std::memcpy(m.bytes, event.buffer, event.size);
        }
    }
    jack_position_t position;
    const jack_transport_state_t state = jack_transport_query(self->client, &position);
    AudioSide::MasterTime master;
    // Only a timebase master fills in the BBT fields. Without one, passing null makes the audio
    // side run its own transport.
    const bool hasMaster = (position.valid & JackPositionBBT) != 0;
    if (hasMaster)
    {
        master.rolling = state == JackTransportRolling;
        master.tempo = position.beats_per_minute;
        master.beatsPerBar = position.beats_per_bar;
        master.beatType = position.beat_type;
        master.bar = position.bar;
        master.beat = position.beat;
        master.tick = position.tick;
        master.ticksPerBeat = position.ticks_per_beat;
        master.frame = position.frame;
    }
    self->audio.process_rt(in, out, frames, self->midi, count, hasMaster ? &master : nullptr);
    // Returning 0 keeps the client running in the JACK graph.
    return 0;
}
