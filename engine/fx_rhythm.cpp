#include "engine/tessaro_fx.h"

void TessaroFX::constructRhythm() {}
void TessaroFX::resumeRhythm(double /*previousRate*/) {}
void TessaroFX::processRhythm(int /*index*/, float** /*buffers*/, int /*numSamples*/) {}
void TessaroFX::rhythmTransportStarted() {}
