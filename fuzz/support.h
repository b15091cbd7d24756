#pragma once

// What the fuzz targets share: the built bundle loaded once through its real entry points,
// one wired and active instance with the editor's preset session on its controller, and the
// checks every input must pass. A broken property aborts, so libFuzzer keeps the input.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/plugin_host.h"
#include "presets/preset_session.h"
#include "vst3/connection_messenger.h"

namespace fuzz {

// Aborts with a message when a property does not hold.
void require(bool holds, const char* what);

// Both halves as a host could observe them.
struct Snapshot
{
    std::string processorChunk;
    std::vector<double> controllerValues;
};

struct Rig
{
    std::string home; // a private HOME for settings and files
    TessaroHost::HostApplication host;
    std::unique_ptr<TessaroHost::PluginModule> module;
    std::unique_ptr<TessaroHost::PluginInstance> instance;
    std::unique_ptr<ConnectionMessenger> messenger;
    std::unique_ptr<PresetSession> session;
    std::string freshChunk; // the state of a new instance
    Snapshot last;
    bool haveLast = false;

    // Back to the state of a new instance on both halves, with nothing queued.
    void reset();
    // Both halves now: read once, then kept up to date by checkOutcome, since nothing
    // else changes them between inputs.
    const Snapshot& current();
    Snapshot snapshot();
    // An accepted input carrying values for IDs 0..carried-1: each of those agrees between
    // processor and controller, and every other value stayed as it was on both halves. A
    // refused one: neither half changed.
    void checkOutcome(bool accepted, const Snapshot& before, const char* route, int carried);
    // A block of noise through whatever the input left behind: no crash, finite output.
    // The engine settles its slot selections here, so the snapshot is taken afresh later.
    void process();
};

// Created on first use: HOME set to a fresh folder, the bundle loaded, an instance made.
Rig& rig();

// The processor's values in its state chunk, as doubles.
std::vector<double> chunkValues(const std::string& chunk);

// Writes bytes to a file, replacing it.
void writeFile(const std::string& path, const uint8_t* data, size_t size);

} // namespace fuzz
