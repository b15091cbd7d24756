#pragma once

#include <string>
#include <vector>

#include "presets/factory_presets.h"

// The parts of the user's manual that the plug-in's own tables state: every control with its
// caption, range, unit and default as the editor's readout writes them, the host's names of
// every parameter, and which factory presets use which effect. Written as Markdown fragments
// that the manual's chapters include, so the manual cannot disagree with the code.

struct ManualFragment
{
    std::string name; // file name, e.g. "controls-reverb.md"
    std::string text;
};

// The file-name stem of an effect's page: lower case, anything but letters and digits as
// one hyphen ("BIT REDUCER" -> "bit-reducer").
std::string effectSlug(int effectIndex);

// Every fragment, in a fixed order. `presets` is the parsed factory library.
std::vector<ManualFragment> manualFragments(const std::vector<FactoryPreset>& presets);

// The dry signals of the manual's sound examples, made here so that every example can be
// rendered again from nothing: "groove" (drums, bass and chords at 120 BPM) and "plucks"
// (plucked notes), each four seconds of 44.1 kHz stereo. Writes <folder>/<name>.wav; false
// with the reason when a file cannot be written.
bool writeManualSignals(const std::string& folder, std::string& error);
