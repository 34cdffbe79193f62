#pragma once
// The ASIO side as the audio engine sees it. With UseAsio the engine plays
// through a driver reached over the bridge (the audio devices' host fills
// this in); the engine asks it at the places of its open, its close and its
// mix pass below, and the driver's thread calls the engine's buffer switch
// (AudioEngine::AsioBufferSwitch) once per driver buffer. The defaults do
// nothing: without an ASIO side no output pair counts as assigned and the
// driver never starts, so an engine opened on ASIO renders into buffers
// nobody plays.

#include <cstdint>
#include <string>

namespace tw {

// The engine's buffer switch as the bridge calls it: frames per channel, the
// input channels' float buffers, the output channels' float buffers; result 0.
using AsioSwitchProc = int32_t (*)(void* context, int32_t frames, int32_t inCount, float* const* in,
                                   int32_t outCount, float* const* out);

class EngineAsio {
 public:
  virtual ~EngineAsio() = default;

  // ---- user-interface thread
  // Whether engine output 2k or 2k + 1 has an ASIO channel assigned: master k
  // is enabled, and output k usable, only then.
  virtual bool IsPairAssigned(int /*k*/) { return false; }
  // The engine opens on ASIO: only the channels some engine input or output
  // is assigned to are converted.
  virtual void UpdateChannelsEnabled() {}
  // The engine opens on ASIO (its ring sized, its buffers made): starts the
  // bridge on the driver with the engine's buffer switch; when the driver
  // runs at another rate than rate and can take rate, sets it and restarts.
  // True when the driver delivers buffers.
  virtual bool Start(const std::string& /*driver*/, int32_t /*rate*/, AsioSwitchProc /*bufferSwitch*/,
                     void* /*context*/) {
    return false;
  }
  // The engine closes: stops the bridge. False when the stop gave up on the
  // driver's thread, which may then still be inside the buffer switch.
  virtual bool Stop() { return true; }
  // Names of the ASIO channels assigned to engine input or output channel;
  // "" when none.
  virtual std::string InputName(int /*channel*/) { return {}; }
  virtual std::string OutputName(int /*channel*/) { return {}; }

  // The ASIO channel behind engine input channel (0..63); -1 when none.
  virtual int InputChannelOf(int /*engineInput*/) { return -1; }

  // ---- the driver's thread, inside the buffer switch
  // The driver's sample position, its low 32 bits; false when unknown.
  virtual bool SamplePositionLow(uint32_t& /*low*/) { return false; }
  // The switch mixes this buffer: keep the driver's output buffers for
  // WriteOutput.
  virtual void KeepBuffers(int32_t /*frames*/, int32_t /*outCount*/, float* const* /*out*/) {}
  // Samples first..last of engine output channel (0..15) into the driver's
  // float buffer of the ASIO channel assigned to it; nothing when none is, or
  // it lies beyond the driver's channels.
  virtual void WriteOutput(const float* /*src*/, int /*channel*/, int32_t /*first*/, int32_t /*last*/) {}
  // The driver's sample position in ms of the project rate; false when none.
  virtual bool PositionMs(int64_t& /*ms*/) { return false; }
};

}  // namespace tw
