#pragma once
// Level meters and the spectrum of the outputs. The mix pass measures a peak
// for every track, bus channel and output channel, and a 256-band spectrum,
// once per buffer; a buffer is heard only some time after it is mixed, so
// every reading carries the time (ms on timeGetTime's scale) at which its
// buffer will be audible. A meter (TLevel) queues readings and takes each one
// only when its time comes, decays between readings and holds its peak for
// two seconds.
//
// Threads. Each meter's queue has one producer, the mix pass, which writes
// the entries and the write index only; a full queue drops the new reading.
// The consumer is the user-interface thread (UpdateMeters, the getters), which
// owns the read index, the level, the peak and the hold: a reading it makes
// itself (a record slot's peak) and its resets touch only those, never the
// producer's write index. Only while no pass can run (the engine opens) are
// the meters reset whole.

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>

namespace tw {

// A reading and the time it is due.
struct LevelEntry {
  int64_t DueMs = 0;
  float Level = 0.0f;
};

// due := rint(rint(clockBuffers x (bufSamples div 2) x 1000 / rate) + baseMs).
LevelEntry NewLevelEntry(int64_t clockBuffers, int32_t bufSamples, int32_t rate, float level, double baseMs);

class TLevel {
 public:
  static constexpr int kQueue = 256;

  TLevel() { Reset(); }
  TLevel(const TLevel&) = delete;
  TLevel& operator=(const TLevel&) = delete;

  // Indexes, hold, level and peak 0: only while no producer runs.
  void Reset();
  // ---- producer
  // Stores the reading (at most 1.0) at the write index; false, the reading
  // dropped, when the queue is full.
  bool Post(const LevelEntry& entry);
  // ---- consumer
  // Decays by elapsedMs (at most 100 counted), then takes every queued
  // reading due before nowMs.
  void Update(int64_t elapsedMs, int64_t nowMs);
  // Takes a reading at once, as one due now would be taken.
  void Take(float level);
  // Drops what is queued and clears level, peak and hold (the consumer's
  // reset while the producer may run).
  void Clear();
  float Level() const { return level_.load(); }
  float PeakHold() const { return peak_.load(); }
  int32_t Hold() const { return hold_.load(); }
  // Readings queued and not yet taken.
  int Pending() const;
  // The i-th queued reading (0 the oldest); for inspection.
  LevelEntry PendingAt(int i) const;

 private:
  std::array<LevelEntry, kQueue> queue_{};
  std::atomic<int32_t> read_{0};
  std::atomic<int32_t> write_{0};
  std::atomic<int32_t> hold_{0};
  std::atomic<float> level_{0};
  std::atomic<float> peak_{0};
};

// Two real signals a and b of 512 samples at once, carried as z = a + i b:
// their spectra A and B, bands 0..255.
class StereoFFT512 {
 public:
  StereoFFT512();
  // z[n] = a[n] + i b[n], n = 0..511; A[k], B[k] for k = 0..255.
  void Transform(const double* a, const double* b, std::complex<double>* A, std::complex<double>* B) const;
  // The window of the spectrum: w(m) = 0.5 - 0.5 cos(2 pi m / 512).
  double Window(int m) const { return window_[static_cast<size_t>(m)]; }

 private:
  std::array<std::complex<double>, 513> twiddle_{};  // W[k] = cos(2 pi k/512) - i sin(2 pi k/512)
  std::array<int, 512> reverse_{};
  std::array<double, 512> window_{};
};

// Meter indexes of AMeters: outputs k (0..7) at 2k and 2k + 1, buses b at
// 16 + 2b and 17 + 2b, tracks t at 32 + t. The getters address them as
// m = index - 32: outputs -32..-17, buses -16..-1, tracks 0..255.
constexpr int kMeterCount = 288;
constexpr int kSpectrumBands = 256;
constexpr int kMeterUsers = 4;  // audio mixer, XY mixer, recording dialog, audio-track window

class LevelMeters {
 public:
  LevelMeters();
  LevelMeters(const LevelMeters&) = delete;
  LevelMeters& operator=(const LevelMeters&) = delete;

  TLevel& Meter(int index) { return meters_[static_cast<size_t>(index)]; }
  const TLevel& Meter(int index) const { return meters_[static_cast<size_t>(index)]; }
  TLevel& Spectrum(int band) { return spectrum_[static_cast<size_t>(band)]; }
  const TLevel& Spectrum(int band) const { return spectrum_[static_cast<size_t>(band)]; }
  const StereoFFT512& Fft() const { return fft_; }

  // Every meter and band reset whole (the engine opens: no pass runs).
  void ResetAll();

  // The main window's check timer: advances every meter by the time since
  // its last call (in steps of 16 ms, the rest carried).
  void UpdateMeters();

  // ---- users
  // Registers or drops a window that shows meters (user 0..3). The first to
  // arrive clears the bus and track meters; true when it was the first.
  bool SetLevelMeterUser(int user, bool on);
  // The same registration for a window of which an older and a newer one can
  // be alive at once: the registration gets a token of its own, and only that
  // token drops it, so an older window that goes late leaves the newer one's
  // registration alone. 0 for a user out of range; first as above.
  uint64_t TakeLevelMeterUser(int user, bool& first);
  // Drops user's registration when token still owns it; true when it did.
  bool DropLevelMeterUser(int user, uint64_t token);
  bool LevelMetersInUse() const { return users_.load() != 0; }

  // ---- spectrum switch
  void SetSpectrumActive(bool on);
  bool SpectrumActive() const { return spectrumActive_.load(); }

  // Elapsed ms the last UpdateMeters took in steps of 16 (for the MIDI
  // activity meters, which fall by d / 16).
  int64_t LastStepMs() const { return lastStep_; }

 private:
  std::array<TLevel, kMeterCount> meters_;
  std::array<TLevel, kSpectrumBands> spectrum_;
  StereoFFT512 fft_;
  std::atomic<uint32_t> users_{0};
  // The token of each user's registration (0: none, or one without a token).
  std::array<std::atomic<uint64_t>, kMeterUsers> owners_{};
  std::atomic<uint64_t> lastToken_{0};
  std::atomic<bool> spectrumActive_{false};
  int64_t lastUpdate_ = -1;
  int64_t remainder_ = 0;
  int64_t lastStep_ = 0;
};

}  // namespace tw
