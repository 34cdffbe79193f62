// Echoloom: the library's one module and its fourteen entry points.
#include "plugins/effects/Echoloom/module/echoloom_module.h"

TW_PLUG_LIBRARY(tw::echoloom::TEcholoomModule, 14)
