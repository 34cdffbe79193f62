// Triclamp: the library's one module and its fourteen entry points.
#include "plugins/effects/Triclamp/module/triclamp_module.h"

TW_PLUG_LIBRARY(tw::triclamp::TTriclampModule, 14)
