// Levelward: the library's one module and its fifteen entry points.
#include "plugins/effects/Levelward/module/levelward_module.h"

TW_PLUG_LIBRARY(tw::levelward::TLevelwardModule, 15)
