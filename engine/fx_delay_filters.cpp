#include "engine/tessaro_fx.h"

void TessaroFX::constructDelayFilters() {}
void TessaroFX::resumeDelayFilters(double /*previousRate*/) {}
void TessaroFX::setDelayFiltersParameter(int /*id*/, double /*value*/) {}
void TessaroFX::resetDelayFilters(int /*index*/, bool /*selected*/) {}
void TessaroFX::processDelayFilters(int /*index*/, float** /*buffers*/, int /*numSamples*/) {}
void TessaroFX::delayFiltersTempoChanged() {}
