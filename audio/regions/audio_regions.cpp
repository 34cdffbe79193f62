#include "audio/regions/audio_regions.h"

#include <vector>

#include "audio/audio_project.h"

namespace tw {

AudioRegions::AudioRegions(AudioProject& project) : p_(project) {}

// ------------------------------------------------------------ ordering

void AudioRegions::SortAudioEvents(int layer) {
  if (layer < 0 || layer >= kAudioLayerCount) return;
  TAEventList& events = p_.Layer(layer).Events;
  auto link = [&events] {
    events.StableSortByStart();
    // The last event seen per track and lane gets its next fields from the
    // current one.
    std::vector<int32_t> last(static_cast<size_t>(kAudioTrackCount) * 256, -1);
    for (int i = 0; i < events.Count(); ++i) {
      TAEvent& e = *events.GetItem(i);
      e.NextStart = kNoNextStart;
      e.NextOffset = e.Offset;
      e.NextWord = e.Word;
      if (!IsValidTrack(e.Track)) continue;
      int32_t& prev = last[static_cast<size_t>(e.Track) * 256 + static_cast<size_t>(AutomationParamOf(e))];
      if (prev >= 0) {
        TAEvent& p = *events.GetItem(prev);
        p.NextStart = e.Start;
        p.NextOffset = e.Offset;
        p.NextWord = e.Word;
      }
      prev = i;
    }
  };
  if (layer == p_.EngineLayerIndex()) {
    AudioEventsHold hold(p_.Engine(), "Timeout at SortAudioEvents()");
    link();
  } else {
    link();
  }
}

}  // namespace tw
