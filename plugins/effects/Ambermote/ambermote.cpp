// Ambermote: the library's module and its entry points.
#include "plugins/common/reverb/plugin/reverb_module.h"
#include "plugins/effects/Ambermote/dsp/ambermote_dsp.h"

TW_REVERB_LIBRARY(Ambermote)
