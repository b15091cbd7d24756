#include "engine/tessaro_fx.h"

void TessaroFX::constructDistortions() {}
void TessaroFX::resumeDistortions(double /*previousRate*/) {}
void TessaroFX::setDistortionsParameter(int /*id*/, double /*value*/) {}
void TessaroFX::processDistortions(int /*index*/, float** /*buffers*/, int /*numSamples*/) {}
