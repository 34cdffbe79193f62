// Wobbet, the random tremolo, chorus and wow: the unsteadiness of an acoustic
// source or an old machine, from slow random movements of level, delay and a
// low-pass, mixed with the dry signal.
#include "plugins/effects/Wobbet/library/wobbet_module.h"

TW_PLUG_LIBRARY(tw::wobbet::TWobbetModule, 15)
