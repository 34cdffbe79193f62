#pragma once
// The engine's side of the ASIO bridge (libquorvane.so, platform/asio): a
// thread of its own (TASIOThread) loads the bridge, opens the chosen driver
// with the program's stop query and its input and output procedures, and
// runs the driver's buffer loop; the output procedure calls the engine's
// buffer switch once per driver buffer. The host also keeps the driver and
// channel lists that the ASIO dialog shows, the maps from engine inputs and
// outputs to ASIO channels and the channels' enable flags.
//
// Threads: the user-interface thread starts and stops the bridge and reads
// the lists; the driver's thread calls the procedures (and through them the
// engine); the bridge thread only runs the loop. The procedures never
// allocate, lock or log: the float buffers of 64 input and 64 output channels
// of 8192 frames are allocated when the bridge starts, with the engine.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/asio/quorvane.h"
#include "platform/rt/busy_gate.h"

namespace tw {

inline constexpr int kAsioChannels = 64;       // channels handled each way
inline constexpr int kAsioMaxFrames = 8192;    // frames of the callback buffers
inline constexpr int kAsioMaxDrivers = 64;

// The engine's buffer switch: frames, the input channels' float buffers, the
// output channels' float buffers (zeroed); result 0.
using AsioEngineCallback = int32_t (*)(void* context, int32_t frames, int32_t inCount, float* const* in,
                                       int32_t outCount, float* const* out);

class AsioThread;

class AsioHost {
 public:
  AsioHost();
  ~AsioHost();
  AsioHost(const AsioHost&) = delete;
  AsioHost& operator=(const AsioHost&) = delete;

  // The bridge library loaded by asioStart: by default libquorvane.so beside
  // the executable, else where the loader finds it.
  void SetBridgePath(const std::string& path) { bridgePath_ = path; }
  std::string BridgePath() const;

  // ---- the bridge thread (user-interface thread)
  // Starts the bridge on driver with the engine's callback and waits (10 ms
  // sleeps, at most 300) until the driver delivers its first buffer: 1. A
  // thread that ends first (no bridge library, a driver that does not open)
  // or a driver that never calls back gives 0, with the reason in
  // LastError() and the status ring.
  int asioStart(const std::string& driver, AsioEngineCallback callback, void* context);
  // Asks the thread to end and waits for it (1 ms sleeps, at most 5000 ms,
  // then "Timeout at asioStop()"). A thread that has not ended by then is
  // left running with its buffers and its library (freed only if it ends
  // before the host goes), the engine's callback no longer called; the
  // bridge cannot be started again in this run. False when this call left
  // the thread running so.
  bool asioStop();
  // Asks the thread to end its buffer loop; the thread object stays, and
  // asioResume starts it again on the same driver.
  void asioSuspend();
  void asioResume();
  // Asks the running driver to show its control panel: the thread stops the
  // driver, shows the panel and starts the driver again. Result -1.
  int ASIOControlPanel();
  // Does nothing.
  void ASIOShowControlPanel() {}
  bool Running() const;
  bool Abandoned() const { return abandoned_.load(); }
  // Whether a thread left running by asioStop has ended since.
  bool AbandonedThreadEnded() const;
  // The bound of asioStop's wait (tests shorten it).
  void SetStopBoundMs(int ms) { stopBoundMs_ = ms; }
  const std::string& LastError() const { return lastError_; }

  // ---- forwards to the bridge; -1 when there is no thread or entry
  int ASIOCanSampleRate(double rate);
  int ASIOGetSampleRate(double& rate);
  int ASIOSetSampleRate(double rate);
  // The driver's sample position and its time stamp (ns). Any thread.
  int GetASIOSamplePosition(int64_t& samples, int64_t& stampNs);
  // The sample position in ms at rate, and its low 32 bits; 0 when unknown.
  int64_t GetAsioPositionMs(int32_t rate);
  uint32_t GetAsioPositionLow();

  // ---- the lists (user-interface thread)
  // Reads the driver list from the bridge library while no driver runs (a
  // running bridge listed them when it started); false when it could not
  // (running, or no library).
  bool ReadDriverList();
  int ASIODriverCount() const { return driverCount_; }
  std::string ASIODriverName(int index) const;
  // Channel names; index -1 gives "----", an unknown index "".
  std::string ASIOInputName(int index) const;
  std::string ASIOOutputName(int index) const;

  // ---- the maps: the ASIO channel behind engine input (output) i, -1 none
  int GetAsioInAssign(int input) const;
  int GetAsioOutAssign(int output) const;
  void SetAsioInAssign(int input, int channel);
  void SetAsioOutAssign(int output, int channel);
  // Whether engine output 2k or 2k + 1 has an ASIO channel.
  bool IsAsioPairAssigned(int pair) const;
  // Every channel enable flag := on.
  void SetASIOChannelsEnabled(bool on);
  // When the engine opens on ASIO: only the channels some engine input or
  // output is assigned to are converted.
  void UpdateASIOChannelsEnabled();
  bool InputEnabled(int channel) const;
  bool OutputEnabled(int channel) const;

  // ---- the driver's current buffers (inside the engine's callback)
  // Copies samples first..last of src into the float buffer of ASIO output
  // channel; nothing outside the driver's channels or the buffer.
  void WriteAsioOutput(const float* src, int channel, int first, int last);
  // The sample type the output procedure noted for the first channel.
  int32_t FirstOutputType() const { return firstOutputType_.load(); }
  // Driver buffers handed to the engine so far (the started flag's count).
  int64_t CallbackCount() const { return callbacks_.load(); }

  // The procedures the bridge calls (on the driver's thread).
  static int32_t StopQuery();
  static int32_t OutputProc(int32_t channels, int32_t frames, void* const* buffers, const int32_t* types);
  static int32_t InputProc(int32_t channels, int32_t frames, void* const* buffers, const int32_t* types);

 private:
  friend class AsioThread;

  void Fail(const std::string& why);

  std::string bridgePath_;
  std::string lastError_;
  std::unique_ptr<AsioThread> thread_;
  std::atomic<bool> abandoned_{false};
  AsioThread* abandonedThread_ = nullptr;  // freed only once it has ended
  int stopBoundMs_ = kWaitBoundMs;

  std::vector<std::string> driverNames_;
  int driverCount_ = 0;
  std::array<std::string, kAsioChannels> inNames_;
  std::array<std::string, kAsioChannels> outNames_;
  std::array<std::atomic<uint8_t>, kAsioChannels> inEnabled_;
  std::array<std::atomic<uint8_t>, kAsioChannels> outEnabled_;
  std::array<std::atomic<int32_t>, kAsioChannels> inAssign_;
  std::array<std::atomic<int32_t>, kAsioChannels> outAssign_;

  // The bridge's entries that other threads forward to, bound by the bridge
  // thread while its driver is open and unbound behind the gate before it
  // closes, so no forward is in flight when the library goes.
  BusyGate entries_{"ASIOEntries"};
  std::atomic<QuorvaneRateProc> canRate_{nullptr};
  std::atomic<QuorvaneRateProc> setRate_{nullptr};
  std::atomic<QuorvaneGetRateProc> getRate_{nullptr};
  std::atomic<QuorvanePositionProc> position_{nullptr};

  std::atomic<int32_t> firstOutputType_{-1};
  std::atomic<int64_t> callbacks_{0};
  // The output float buffers of the buffer being switched (driver's thread).
  float* const* currentOut_ = nullptr;
  int32_t currentOutCount_ = 0;
  int32_t currentFrames_ = 0;
};

// The program's one host.
AsioHost& LiveAsioHost();

}  // namespace tw
