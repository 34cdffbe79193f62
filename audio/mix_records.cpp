/*
 * Fills new track and bus records with their starting values, resetting every field to the struct
 * defaults before setting those that depend on the track or bus number.
 */
#include "audio/mix_records.h"

#include <string>

namespace tw {

void InitATrackData(TATrackData& rec, int track, int defaultOut, int defaultIn) {
  rec = TATrackData{};
  rec.Flags = ATF_ENABLED | ATF_AUTOREAD;
  // Odd tracks pan hard right and read the second channel of input pair defaultIn; even tracks pan
  // hard left and read the first. Example: track 3 with defaultIn 2 gets pan 256 and input 5.
  rec.Pan = (track & 1) ? 256 : -256;
  rec.Output = defaultOut;
  rec.Input = defaultIn * 2 + (track & 1);
  rec.Params[kParamAngle] = 0;
  rec.Params[kParamRadius] = 256;
  rec.Params[kParamFrontAngle] = 60;
  rec.Params[kParamRearAngle] = 60;
  rec.Params[kParamThird] = 30;
  rec.Params[kParamCentreShare] = 100;
  rec.Params[kParamBackCentreShare] = 100;
  rec.Params[kParamSeven] = 100;
  for (int i = 0; i < kMaxOutChannels; ++i) rec.Params[kParamChannelLevel + i] = 192;
}

void InitABusData(TABusData& rec, int bus, int defaultOut) {
  rec = TABusData{};
  // Masters keep an empty name; bus 0 becomes "Bus - 1".
  if (bus >= 0) rec.Name = "Bus - " + std::to_string(bus + 1);
  rec.Output = defaultOut;
}

}  // namespace tw
