#include "midiedit/track_sheet/measure_maps.h"

namespace tw {

namespace sheet {
namespace {

constexpr int kFullBar = 3840;

// The bar length of a meter value numerator << 8 | denominator; 0 for a
// value that names no meter (the length stays as it was).
int BarLength(int numerator, int denominator) {
  if (numerator <= 0 || denominator <= 0 || denominator > kFullBar) return 0;
  return numerator * (kFullBar / denominator);
}

}  // namespace
}  // namespace sheet

TMeasureMaps::TMeasureMaps() : MeasureMaps(kTrackSlots) {
  for (int k = 0; k < 16; ++k) BitMasks[static_cast<size_t>(k)] = static_cast<uint16_t>(1u << k);
  LastEventMeasures.fill(-1);
  for (Map& m : MeasureMaps) m.fill(0);
}

bool TMeasureMaps::Has(int track, int measure) const {
  if (track < 0 || track >= kTrackSlots || measure < 0 || measure >= kMeasureMapBits) return false;
  const Map& map = MeasureMaps[static_cast<size_t>(track)];
  return (map[static_cast<size_t>(measure / 16)] & BitMasks[static_cast<size_t>(measure % 16)]) != 0;
}

int TMeasureMaps::LastEventMeasure(int track) const {
  if (track < 0 || track >= kTrackSlots) return -1;
  return LastEventMeasures[static_cast<size_t>(track)];
}

void TMeasureMaps::RefreshEvent(const Song& song, int track) {
  if (track < 0 || track >= kTrackSlots) return;
  Map& map = MeasureMaps[static_cast<size_t>(track)];
  map.fill(0);
  const bool meterManual = song.GetTrackMute(kMeterTrack);
  int bar = sheet::kFullBar;
  if (meterManual) {
    const int manual = sheet::BarLength(song.GetMeterNumerator(), song.GetMeterDenominator());
    if (manual > 0) bar = manual;
  }
  int64_t s = 0;  // ticks into the current measure
  int i = 0;      // the current measure
  int b = 0;      // tick of the last counted event
  int top = -1;
  auto advance = [&](int tick) {
    s += tick - b;
    if (s >= bar) {
      i += static_cast<int>(s / bar);
      s %= bar;
    }
    b = tick;
  };
  for (const EventPack& e : song.SongEvents()) {
    const bool meter = ConductorKindOf(e.Message) == ConductorKind::Meter;  // on any track, as the maps read it
    if (!meter && e.Track != track) continue;
    advance(e.Tick);
    if (meter && s == 0 && !meterManual) {
      const int length = sheet::BarLength(e.Gate >> 8 & 0xFF, e.Gate & 0xFF);
      if (length > 0) bar = length;
    }
    if (e.Track != track || i > kLastMappedMeasure) continue;
    if (i > top) {
      map[static_cast<size_t>(i / 16)] |= BitMasks[static_cast<size_t>(i % 16)];
      top = i;
    }
  }
  LastEventMeasures[static_cast<size_t>(track)] = top;
}

}  // namespace tw
