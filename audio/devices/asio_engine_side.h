#pragma once
// The engine's ASIO side (EngineAsio) over the bridge host: the engine opens
// on ASIO by starting the bridge on its driver with the engine's buffer
// switch, writes its outputs into the driver buffers of the channels they
// are assigned to, follows the driver's sample position and stops the bridge
// when it closes.

#include <atomic>

#include "audio/devices/asio_host.h"
#include "audio/engine/engine_asio.h"

namespace tw {

class AsioEngineSide final : public EngineAsio {
 public:
  explicit AsioEngineSide(AsioHost& host) : host_(host) {}

  bool IsPairAssigned(int k) override { return host_.IsAsioPairAssigned(k); }
  void UpdateChannelsEnabled() override { host_.UpdateASIOChannelsEnabled(); }
  // Starts the bridge; when the driver runs at another rate than rate and
  // can take rate, sets it and starts the bridge again.
  bool Start(const std::string& driver, int32_t rate, AsioSwitchProc bufferSwitch, void* context) override;
  bool Stop() override { return host_.asioStop(); }
  std::string InputName(int channel) override;
  std::string OutputName(int channel) override;
  int InputChannelOf(int engineInput) override { return host_.GetAsioInAssign(engineInput); }
  bool SamplePositionLow(uint32_t& low) override;
  // The host keeps the driver's output buffers of the buffer being switched
  // itself (they are the ones the switch was handed): nothing to keep here.
  void KeepBuffers(int32_t /*frames*/, int32_t /*outCount*/, float* const* /*out*/) override {}
  void WriteOutput(const float* src, int channel, int32_t first, int32_t last) override;
  bool PositionMs(int64_t& ms) override;

  AsioHost& Host() { return host_; }

 private:
  AsioHost& host_;
  std::atomic<int32_t> rate_{0};
};

}  // namespace tw
