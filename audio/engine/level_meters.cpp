/*
 * Keeps meters that show a reading only when its buffer becomes audible. `NewLevelEntry` turns a
 * buffer count into a due time. The mix pass queues the entry into a meter's 256-entry ring with
 * `Post`. `UpdateMeters`, on the user-interface thread, decays every meter and spectrum band and
 * takes the entries that have come due. `LevelMeters` keeps one bit per meter user, an optional
 * token per registration, and the spectrum switch, which clears the bands. `StereoFFT512`
 * precomputes twiddles, a 9-bit reversal table and a Hann window, so one complex 512-point
 * transform gives the spectra of two real blocks.
 */
#include "audio/engine/level_meters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/mm/mm_time.h"

namespace tw {

namespace {

// Applied after each decay in `Update`, so an exponential fall ends at exactly 0 instead of
// creeping on forever.
constexpr float kMeterFloor = 1.0f / 65536.0f;  // 2^-16: below it a meter reads 0
// Set again by every new peak in `Take`; `Update` counts it down by the elapsed ms, and the peak
// decays only once it reaches 0.
constexpr int32_t kPeakHoldMs = 2000;

}  // namespace

// Example: 10 buffers, 4096 samples, rate 44100 gives 10 × 2048 × 1000 / 44100 = 464.4, rounded to
// 464. With a base of 1000.3 that is 1464.3, so `DueMs` is 1464. A rate of 0 or below skips the
// division and uses the base alone.
LevelEntry NewLevelEntry(int64_t clockBuffers, int32_t bufSamples, int32_t rate, float level, double baseMs) {
  LevelEntry e;
  e.Level = level;
  if (rate <= 0) {
    e.DueMs = static_cast<int64_t>(std::nearbyint(baseMs));
    return e;
  }
  // `bufSamples / 2` is integer division done in 32 bits; the product is then taken in 64 bits.
  const int64_t ms = clockBuffers * int64_t{bufSamples / 2} * 1000;
  const double offset = std::nearbyint(static_cast<double>(ms) / rate);
  e.DueMs = static_cast<int64_t>(std::nearbyint(offset + baseMs));
  return e;
}

// ---------------------------------------------------------------- TLevel

void TLevel::Reset() {
  read_.store(0);
  write_.store(0);
  hold_.store(0);
  level_.store(0);
  peak_.store(0);
}

bool TLevel::Post(const LevelEntry& entry) {
  const int32_t w = write_.load(std::memory_order_relaxed);
  // `kQueue` is a power of two, so the mask wraps the index: 255 + 1 becomes 0.
  const int32_t next = (w + 1) & (kQueue - 1);
  // One slot always stays empty so that full and empty can be told apart, which leaves room for
  // 255 queued readings.
  if (next == read_.load(std::memory_order_acquire)) return false;  // full: the new reading is dropped
  LevelEntry& slot = queue_[static_cast<size_t>(w)];
  slot.DueMs = entry.DueMs;
  slot.Level = std::min(entry.Level, 1.0f);
  // The release store publishes the entry's fields before the new index the consumer reads with
  // acquire.
  write_.store(next, std::memory_order_release);
  return true;
}

// Only raises level and peak, never lowers them; a higher peak also restarts the two-second hold.
void TLevel::Take(float level) {
  level = std::min(level, 1.0f);
  if (level > level_.load()) level_.store(level);
  if (level > peak_.load()) {
    peak_.store(level);
    hold_.store(kPeakHoldMs);
  }
}

void TLevel::Update(int64_t elapsedMs, int64_t nowMs) {
  if (elapsedMs <= 0) return;
  // The cap bounds one call's fall: for 100 ms the level scales by 0.998^100 ≈ 0.819, however long
  // the real gap was.
  const int64_t e = std::min<int64_t>(elapsedMs, 100);
  float level = static_cast<float>(level_.load() * std::pow(0.998, static_cast<double>(e)));
  if (level < kMeterFloor) level = 0;
  level_.store(level);
  if (hold_.load() <= 0) {
    // The peak falls more slowly than the level: 0.9995^100 ≈ 0.951 for the capped 100 ms.
    float peak = static_cast<float>(peak_.load() * std::pow(0.9995, static_cast<double>(e)));
    if (peak < kMeterFloor) peak = 0;
    peak_.store(peak);
  } else {
    // While held, the peak does not decay; the hold may pass below 0, and the next call then
    // starts the decay.
    hold_.store(static_cast<int32_t>(hold_.load() - e));
  }
  int32_t r = read_.load(std::memory_order_relaxed);
  while (r != write_.load(std::memory_order_acquire)) {
    const LevelEntry& entry = queue_[static_cast<size_t>(r)];
    // Stops at the first entry not yet due, including one due exactly now, so any entries behind
    // it wait for a later call.
    if (entry.DueMs >= nowMs) break;
    Take(entry.Level);
    r = (r + 1) & (kQueue - 1);
    // The read index is released after each entry, so the producer can reuse that slot at once.
    read_.store(r, std::memory_order_release);
  }
}

void TLevel::Clear() {
  // Drops the queue by moving read up to write; the producer's write index is left untouched.
  read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
  hold_.store(0);
  level_.store(0);
  peak_.store(0);
}

// The mask handles the wrap: write 3 and read 250 give (3 - 250) & 255 = 9 queued entries.
int TLevel::Pending() const { return (write_.load() - read_.load()) & (kQueue - 1); }

LevelEntry TLevel::PendingAt(int i) const {
  // Out of range, a default entry with due time 0 and level 0 is returned.
  if (i < 0 || i >= Pending()) return {};
  return queue_[static_cast<size_t>((read_.load() + i) & (kQueue - 1))];
}

// ---------------------------------------------------------------- FFT

StereoFFT512::StereoFFT512() {
  // 513 twiddles for k = 0 to 512, indexed in `Transform` by `j << s`, which stays below 256.
  for (int k = 0; k <= 512; ++k) {
    const double a = 2.0 * std::numbers::pi * k / 512.0;
    twiddle_[static_cast<size_t>(k)] = {std::cos(a), -std::sin(a)};
  }
  for (int i = 0; i < 512; ++i) {
    int r = 0;
    for (int b = 0; b < 9; ++b)
      if (i & (1 << b)) r |= 1 << (8 - b);
    reverse_[static_cast<size_t>(i)] = r;
    window_[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / 512.0);
  }
}

void StereoFFT512::Transform(const double* a, const double* b, std::complex<double>* A,
                             std::complex<double>* B) const {
  // Packs the two real blocks into one complex signal, `a` as the real part and `b` as the
  // imaginary part.
  std::array<std::complex<double>, 512> z;
  for (int n = 0; n < 512; ++n) z[static_cast<size_t>(n)] = {a[n], b[n]};
  // Nine radix-2 stages, decimation in frequency.
  for (int s = 0; s < 9; ++s) {
    // The butterfly span halves each stage, from 256 down to 1, while `j << s` keeps the twiddle
    // step within the one 512-entry table.
    const int half = 256 >> s;
    const int groups = 1 << s;
    for (int g = 0; g < groups; ++g) {
      for (int j = 0; j < half; ++j) {
        const size_t p = static_cast<size_t>(j + 2 * g * half);
        const size_t q = p + static_cast<size_t>(half);
        const std::complex<double> t = z[p];
        const std::complex<double> u = z[q];
        z[p] = t + u;
        z[q] = (t - u) * twiddle_[static_cast<size_t>(j << s)];
      }
    }
  }
  std::array<std::complex<double>, 513> Z;
  // Decimation in frequency leaves the bins in bit-reversed order; this puts them back in natural
  // order.
  for (int k = 0; k < 512; ++k) Z[static_cast<size_t>(k)] = z[static_cast<size_t>(reverse_[static_cast<size_t>(k)])];
  // Lets bin 0 pair with itself through `Z[512 - k]` without a special case.
  Z[512] = Z[0];
  for (int k = 0; k < 256; ++k) {
    const std::complex<double> x = Z[static_cast<size_t>(k)];
    const std::complex<double> y = Z[static_cast<size_t>(512 - k)];
    // `A[k]` = (Z[k] + conj(Z[512 - k])) / 2 and `B[k]` = (Z[k] - conj(Z[512 - k])) / (2i),
    // written out in real and imaginary parts.
    A[k] = {(x.real() + y.real()) / 2, (x.imag() - y.imag()) / 2};
    B[k] = {(x.imag() + y.imag()) / 2, (y.real() - x.real()) / 2};
  }
}

// ---------------------------------------------------------------- the sets

LevelMeters::LevelMeters() = default;

void LevelMeters::ResetAll() {
  for (TLevel& m : meters_) m.Reset();
  for (TLevel& m : spectrum_) m.Reset();
}

void LevelMeters::UpdateMeters() {
  const int64_t now = timeGetTime();
  // The first call counts 0 elapsed, since no earlier time exists.
  const int64_t elapsed = lastUpdate_ < 0 ? 0 : now - lastUpdate_;
  lastUpdate_ = now;
  remainder_ += elapsed;
  // Example: 40 ms elapsed gives a step of 32 and carries 8; a following 10 ms makes 18, a step of
  // 16, and carries 2.
  lastStep_ = remainder_ / 16 * 16;
  remainder_ -= lastStep_;
  // Meters decay by the full elapsed time; only `LastStepMs` is rounded to steps of 16.
  for (TLevel& m : meters_) m.Update(elapsed, now);
  for (TLevel& m : spectrum_) m.Update(elapsed, now);
}

bool LevelMeters::SetLevelMeterUser(int user, bool on) {
  if (user < 0 || user >= kMeterUsers) return false;
  // Clearing the owner means no earlier token can drop this registration any more.
  owners_[static_cast<size_t>(user)].store(0);
  const uint32_t bit = 1u << user;
  // `fetch_or` and `fetch_and` return the mask as it was before, so "first" means no user at all
  // was registered.
  const uint32_t before = on ? users_.fetch_or(bit) : users_.fetch_and(~bit);
  if (!on || before != 0) return false;
  // Only bus and track meters, index 16 and up, are cleared; output meters 0 to 15 keep their
  // state.
  for (int i = 16; i < kMeterCount; ++i) meters_[static_cast<size_t>(i)].Clear();
  return true;
}

uint64_t LevelMeters::TakeLevelMeterUser(int user, bool& first) {
  first = false;
  if (user < 0 || user >= kMeterUsers) return 0;
  // Tokens start at 1, so 0 never names a registration.
  const uint64_t token = lastToken_.fetch_add(1) + 1;
  first = SetLevelMeterUser(user, true);
  // Stored after `SetLevelMeterUser` has cleared the owner, so this token is the one that owns the
  // registration.
  owners_[static_cast<size_t>(user)].store(token);
  return token;
}

bool LevelMeters::DropLevelMeterUser(int user, uint64_t token) {
  if (user < 0 || user >= kMeterUsers || token == 0) return false;
  uint64_t expected = token;
  // Fails when a newer `TakeLevelMeterUser` or a plain `SetLevelMeterUser` has replaced the token;
  // the newer registration then stays.
  if (!owners_[static_cast<size_t>(user)].compare_exchange_strong(expected, 0)) return false;
  SetLevelMeterUser(user, false);
  return true;
}

void LevelMeters::SetSpectrumActive(bool on) {
  spectrumActive_.store(on);
  // The bands are cleared whether the spectrum is switched on or off.
  for (TLevel& m : spectrum_) m.Clear();
}

}  // namespace tw
