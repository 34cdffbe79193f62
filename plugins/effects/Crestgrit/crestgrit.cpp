// Crestgrit: the library's one module and its fourteen entry points.
#include "plugins/effects/Crestgrit/module/crestgrit_module.h"

TW_PLUG_LIBRARY(tw::crestgrit::TCrestgritModule, 14)
