#pragma once

#include <array>
#include <random>

class ParameterEdits;

// The one random engine of the module: 32-bit Mersenne Twister, seeded once, on first use,
// from the system's random device. UI thread only.
std::mt19937& moduleRandomEngine ();

// Effect indices for the four slots: a uniform shuffle of all effect indices, of which the first four
// entries are taken; only the first distortion among them stays, later ones become NO FX,
// so a chain never stacks two distortions and never holds an effect twice.
std::array<int, 4> randomSlotEffects (std::mt19937& engine);

// The Random button: while the random switch is on, gives the four slots a draw of
// randomSlotEffects, the four selector changes inside one gesture.
void randomizeSlots (ParameterEdits& edits);
