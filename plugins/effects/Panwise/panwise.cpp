// Panwise, the stereo-image controller: centre and side content of every
// frequency bin apart by the phase difference of left and right, then the
// width of the image.
#include "plugins/effects/Panwise/library/panwise_module.h"

TW_PLUG_LIBRARY(tw::panwise::TPanwiseModule, 14)
