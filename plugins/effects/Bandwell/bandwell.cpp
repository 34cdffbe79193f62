// Bandwell, the equaliser and filter bank: up to ten bands of peak, shelf
// and pass filters whose order blends from one to four sections, placed on a
// response graph.
#include "plugins/effects/Bandwell/library/bandwell_module.h"

TW_PLUG_LIBRARY(tw::bandwell::TBandwellModule, 15)
