#include "engine/tessaro_fx.h"

void TessaroFX::constructReverbs() {}
void TessaroFX::resumeReverbs(double /*previousRate*/) {}
void TessaroFX::setReverbsParameter(int /*id*/, double /*value*/) {}
void TessaroFX::resetReverbs(int /*index*/, bool /*selected*/) {}
void TessaroFX::processReverbs(int /*index*/, float** /*buffers*/, int /*numSamples*/) {}
