// Keyslide, the pitch shifter: -12 to +12 semitones and +-50 cents, the
// duration kept, by grains of the recent input resampled and laid end to end
// with crossfades.
#include "plugins/effects/Keyslide/library/keyslide_module.h"

TW_PLUG_LIBRARY(tw::keyslide::TKeyslideModule, 14)
