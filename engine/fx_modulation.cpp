#include "engine/tessaro_fx.h"

void TessaroFX::constructModulation() {}
void TessaroFX::resumeModulation(double /*previousRate*/) {}
void TessaroFX::setModulationParameter(int /*id*/, double /*value*/) {}
void TessaroFX::resetModulation(int /*index*/, bool /*selected*/) {}
void TessaroFX::processModulation(int /*index*/, float** /*buffers*/, int /*numSamples*/) {}
void TessaroFX::modulationTempoChanged() {}
void TessaroFX::restartAutopan() {}
