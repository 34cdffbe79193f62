#pragma once
// The two building stones of every plug-in library's DSP code.
//
// TWavBuffer: one channel of 32-bit float samples, either in memory of its own
// (SetLength, CopyFrom, Deinterleave) or in memory it borrows (Attach: a DSP
// block then works in place on the host's channel, and the buffer never frees
// that memory). The whole-buffer operations are single tight loops.
//
// TEffect: the base of every DSP block (filters, delay lines, reverb cores,
// voice units, dynamics stages, the pitch shifter). A block works on whole
// TWavBuffers through four virtual operations; the base does nothing in
// Clear and Process, copies in ProcessTo and adds in ProcessAdd.
//
// Nothing here allocates unless a length changes: on the audio side give a
// buffer its length when it is made (at start-up or in the recalculation) and
// only Attach, CopyFrom/Deinterleave with that same length, and the arithmetic
// run there. TEffect::ProcessAdd works through a small piece buffer on the
// stack, so it allocates nothing either.
//
// Two-buffer operations run over the samples both buffers have (the shorter
// length), so a caller that gets the lengths wrong loses samples, never
// memory that is not its own.

#include <cstddef>
#include <cstdint>

namespace tw::plug {

class TWavBuffer {
 public:
  TWavBuffer() = default;  // empty: Data() null, Count() 0, not borrowed
  ~TWavBuffer() { FreeData(); }
  TWavBuffer(const TWavBuffer&) = delete;
  TWavBuffer& operator=(const TWavBuffer&) = delete;

  // Frees owned memory (borrowed memory stays its owner's); then empty.
  void FreeData();
  // Same length: nothing (contents and a borrowed memory stay). Else frees
  // and makes n owned samples (contents undefined; n <= 0 leaves it empty).
  // Allocation failure throws std::bad_alloc.
  void SetLength(int n);
  // Works directly on the caller's n samples from now on.
  void Attach(float* p, int n);
  // SetLength(n), then copies n samples from p.
  void CopyFrom(const float* p, int n);
  void Assign(const TWavBuffer& buf) { CopyFrom(buf.Data(), buf.Count()); }
  // SetLength(n); self[i] := p[index + i * step].
  void Deinterleave(const float* p, int n, int index, int step);
  // Copies Count() samples to p.
  void CopyTo(float* p) const;
  // p[index + i * step] := self[i] for i < Count().
  void Interleave(float* p, int step, int index) const;

  float* Data() const { return data_; }
  int Count() const { return count_; }
  bool Borrowed() const { return borrowed_; }
  float& operator[](int i) { return data_[i]; }
  const float& operator[](int i) const { return data_[i]; }

  void Zero();
  // self[i] += buf[i].
  void Add(const TWavBuffer& buf);
  // x = 1: Add; x = 0: nothing at all; else self[i] += x * buf[i].
  void AddScaled(const TWavBuffer& buf, float x);
  // self[i] := self[i] * selfGain + buf[i] * bufGain.
  void Mix(const TWavBuffer& buf, float selfGain, float bufGain);
  // self[i] -= buf[i].
  void Sub(const TWavBuffer& buf);
  void Scale(float x);
  // The largest absolute sample value; 0 for an empty buffer.
  float Peak() const;
  // True when every sample equals 0 (true for an empty buffer).
  bool IsSilent() const;

 private:
  float* data_ = nullptr;
  int count_ = 0;
  bool borrowed_ = false;
};

// The raw loops behind the buffer operations, for DSP code that works on
// pointers (n samples each; the ranges may not overlap unless equal).
void AddSamples(float* dst, const float* src, int n);
void AddScaledSamples(float* dst, const float* src, float x, int n);
void MixSamples(float* dst, const float* src, float dstGain, float srcGain, int n);
void ScaleSamples(float* dst, float x, int n);
// dst[i] := src[index + i * step]; and back.
void DeinterleaveSamples(float* dst, const float* src, int n, int index, int step);
void InterleaveSamples(float* dst, const float* src, int n, int step, int index);

class TEffect {
 public:
  // 2^-32: derived blocks flush a decaying state below it to 0, so tails
  // never reach denormal numbers.
  static constexpr float kThreshold = 2.3283064365386963e-10f;

  TEffect() = default;
  virtual ~TEffect() = default;
  TEffect(const TEffect&) = delete;
  TEffect& operator=(const TEffect&) = delete;

  // Resets the inner state (delay lines, filter states); base: nothing.
  virtual void Clear() {}
  // Processes buf in place; base: nothing.
  virtual void Process(TWavBuffer& buf) { (void)buf; }
  // dst.Assign(src), then Process(dst). Give dst src's length beforehand and
  // nothing is allocated.
  virtual void ProcessTo(const TWavBuffer& src, TWavBuffer& dst);
  // Processes a copy of src and adds it into dst; src stays as it is.
  virtual void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst);

  float Threshold = kThreshold;
};

}  // namespace tw::plug
