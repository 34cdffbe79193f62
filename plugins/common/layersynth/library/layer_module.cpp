// The layered synths' module is a template (layer_module.h); Kalvex's and
// Dorine's are compiled here once for the libraries and the tests.
#include "plugins/common/layersynth/library/layer_module.h"

#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/layersynth/kalvex_engine.h"

namespace tw::layer {

template class LayerModule<KalvexEngine>;
template class LayerModule<DorineEngine>;

}  // namespace tw::layer
