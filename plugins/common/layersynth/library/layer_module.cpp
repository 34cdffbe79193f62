// The layered synths' module is a template (layer_module.h); Kalvex's is
// compiled here once for the library and the tests.
#include "plugins/common/layersynth/library/layer_module.h"

#include "plugins/common/layersynth/kalvex_engine.h"

namespace tw::layer {

template class LayerModule<KalvexEngine>;

}  // namespace tw::layer
