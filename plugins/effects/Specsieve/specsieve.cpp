// Specsieve, the FFT filter: a gain curve drawn point by point becomes a
// linear-phase kernel, applied by fast convolution.
#include "plugins/effects/Specsieve/library/specsieve_module.h"

TW_PLUG_LIBRARY(tw::specsieve::TSpecsieveModule, 14)
