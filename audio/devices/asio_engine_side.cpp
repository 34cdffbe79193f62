/*
 * Maps the engine's ASIO calls onto an AsioHost: start and stop go to the bridge thread, names and
 * writes go through the host's channel assignments, and positions come from the driver's sample
 * position. rate_ holds the rate last passed to Start, which PositionMs uses.
 */
#include "audio/devices/asio_engine_side.h"

namespace tw {

bool AsioEngineSide::Start(const std::string& driver, int32_t rate, AsioSwitchProc bufferSwitch, void* context) {
  rate_.store(rate);
  if (host_.asioStart(driver, bufferSwitch, context) != 1) return false;
  double running = 0;
  // The bridge restarts only when the driver reports its rate (0), that rate differs, and it
  // accepts the requested one; otherwise the first start stands.
  if (host_.ASIOGetSampleRate(running) == 0 && running != static_cast<double>(rate) &&
      host_.ASIOCanSampleRate(rate) == 0) {
    host_.ASIOSetSampleRate(rate);
    host_.asioStop();
    return host_.asioStart(driver, bufferSwitch, context) == 1;
  }
  return true;
}

std::string AsioEngineSide::InputName(int channel) {
  const int c = host_.GetAsioInAssign(channel);
  return c < 0 ? std::string() : host_.ASIOInputName(c);
}

std::string AsioEngineSide::OutputName(int channel) {
  const int c = host_.GetAsioOutAssign(channel);
  return c < 0 ? std::string() : host_.ASIOOutputName(c);
}

void AsioEngineSide::WriteOutput(const float* src, int channel, int32_t first, int32_t last) {
  const int c = host_.GetAsioOutAssign(channel);
  if (c >= 0) host_.WriteAsioOutput(src, c, first, last);
}

bool AsioEngineSide::SamplePositionLow(uint32_t& low) {
  int64_t samples = 0;
  int64_t stamp = 0;
  if (host_.GetASIOSamplePosition(samples, stamp) != 0) return false;
  low = static_cast<uint32_t>(samples);
  return true;
}

bool AsioEngineSide::PositionMs(int64_t& ms) {
  const int32_t rate = rate_.load();
  int64_t samples = 0;
  int64_t stamp = 0;
  if (rate <= 0 || host_.GetASIOSamplePosition(samples, stamp) != 0) return false;
  // 96000 samples at 48000 give 2000 ms; before any Start, rate_ is 0 and the call returns false.
  ms = samples * 1000 / rate;
  return true;
}

}  // namespace tw
