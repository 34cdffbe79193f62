#include "audio/regions/audio_regions.h"

#include "audio/audio_project.h"

namespace tw {

AudioRegions::AudioRegions(AudioProject& project) : p_(project) {}

}  // namespace tw
