/*
 * The sample loops, and the buffer and effect operations built on them. Buffer methods first
 * settle lengths and the case of a buffer given itself, then call the raw loops, whose __restrict
 * pointers must not overlap. Owned samples come from 64-byte-aligned new and are freed only when
 * not borrowed. ProcessAdd runs the effect on stack pieces attached as borrowed views.
 */
#include "plugins/common/effectlib/effectlib.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tw::plug {

namespace {

constexpr std::align_val_t kAlign{64};

float* AllocSamples(int n) {
  // The size is computed in size_t so a large n cannot overflow int; memory from here must go back
  // through FreeSamples with the same alignment.
  return static_cast<float*>(::operator new[](static_cast<size_t>(n) * sizeof(float), kAlign));
}

void FreeSamples(float* p) { ::operator delete[](p, kAlign); }

// Samples of a float as an integer: the ordering of the magnitudes of two
// numbers equals that of their bits with the sign cleared.
uint32_t MagnitudeBits(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits & 0x7FFFFFFFu;
}

// Pieces of ProcessAdd: small enough for any audio thread's stack.
constexpr int kPieceFrames = 1024;

}  // namespace

// ---- raw loops --------------------------------------------------------------

void AddSamples(float* __restrict dst, const float* __restrict src, int n) {
  for (int i = 0; i < n; ++i) dst[i] += src[i];
}

void AddScaledSamples(float* __restrict dst, const float* __restrict src, float x, int n) {
  for (int i = 0; i < n; ++i) dst[i] += x * src[i];
}

void MixSamples(float* __restrict dst, const float* __restrict src, float dstGain, float srcGain,
                int n) {
  for (int i = 0; i < n; ++i) dst[i] = dst[i] * dstGain + src[i] * srcGain;
}

void ScaleSamples(float* dst, float x, int n) {
  for (int i = 0; i < n; ++i) dst[i] *= x;
}

void DeinterleaveSamples(float* __restrict dst, const float* __restrict src, int n, int index,
                         int step) {
  const float* s = src + index;
  // Stride 2 gets its own constant-stride loop; any other step indexes in ptrdiff_t so i * step
  // cannot overflow int.
  if (step == 2) {
    for (int i = 0; i < n; ++i) dst[i] = s[2 * i];
  } else {
    for (int i = 0; i < n; ++i) dst[i] = s[static_cast<ptrdiff_t>(i) * step];
  }
}

void InterleaveSamples(float* __restrict dst, const float* __restrict src, int n, int step,
                       int index) {
  float* d = dst + index;
  if (step == 2) {
    for (int i = 0; i < n; ++i) d[2 * i] = src[i];
  } else {
    for (int i = 0; i < n; ++i) d[static_cast<ptrdiff_t>(i) * step] = src[i];
  }
}

// ---- TWavBuffer -------------------------------------------------------------

void TWavBuffer::FreeData() {
  if (data_ != nullptr && !borrowed_) FreeSamples(data_);
  data_ = nullptr;
  count_ = 0;
  borrowed_ = false;
}

void TWavBuffer::SetLength(int n) {
  // An equal length keeps contents and the borrowed state, so CopyFrom on a buffer attached with
  // that length writes into the owner's memory.
  if (n == count_) return;
  FreeData();
  if (n <= 0) return;
  data_ = AllocSamples(n);
  count_ = n;
}

void TWavBuffer::Attach(float* p, int n) {
  FreeData();
  // A null pointer or n <= 0 leaves the buffer empty but still marked borrowed.
  const bool some = p != nullptr && n > 0;
  data_ = some ? p : nullptr;
  count_ = some ? n : 0;
  borrowed_ = true;
}

void TWavBuffer::CopyFrom(const float* p, int n) {
  SetLength(n);
  // Copying a buffer onto itself does nothing; memmove also handles partly overlapping ranges.
  if (count_ > 0 && p != data_) std::memmove(data_, p, static_cast<size_t>(count_) * sizeof(float));
}

void TWavBuffer::Deinterleave(const float* p, int n, int index, int step) {
  SetLength(n);
  if (count_ > 0) DeinterleaveSamples(data_, p, count_, index, step);
}

void TWavBuffer::CopyTo(float* p) const {
  if (count_ > 0 && p != data_) std::memmove(p, data_, static_cast<size_t>(count_) * sizeof(float));
}

void TWavBuffer::Interleave(float* p, int step, int index) const {
  if (count_ > 0) InterleaveSamples(p, data_, count_, step, index);
}

void TWavBuffer::Zero() {
  if (count_ > 0) std::memset(data_, 0, static_cast<size_t>(count_) * sizeof(float));
}

void TWavBuffer::Add(const TWavBuffer& buf) {
  // AddSamples must not get the same range twice (__restrict), so adding a buffer to itself
  // doubles it instead.
  if (&buf == this) {
    Scale(2.0f);
    return;
  }
  AddSamples(data_, buf.data_, std::min(count_, buf.count_));
}

void TWavBuffer::AddScaled(const TWavBuffer& buf, float x) {
  if (x == 1.0f) {
    Add(buf);
  } else if (x != 0.0f) {
    if (&buf == this) {
      // Self plus x times self; e.g. x = 0.5 multiplies each sample by 1.5.
      Scale(1.0f + x);
      return;
    }
    AddScaledSamples(data_, buf.data_, x, std::min(count_, buf.count_));
  }
}

void TWavBuffer::Mix(const TWavBuffer& buf, float selfGain, float bufGain) {
  const int n = std::min(count_, buf.count_);
  if (&buf == this) {
    // Done here rather than in MixSamples, whose __restrict pointers must not alias.
    for (int i = 0; i < n; ++i) data_[i] = data_[i] * selfGain + data_[i] * bufGain;
    return;
  }
  MixSamples(data_, buf.data_, selfGain, bufGain, n);
}

void TWavBuffer::Sub(const TWavBuffer& buf) {
  const int n = std::min(count_, buf.count_);
  if (&buf == this) {
    // Each sample minus itself: 0 for finite values.
    for (int i = 0; i < n; ++i) data_[i] -= data_[i];
    return;
  }
  float* __restrict d = data_;
  const float* __restrict s = buf.data_;
  for (int i = 0; i < n; ++i) d[i] -= s[i];
}

void TWavBuffer::Scale(float x) { ScaleSamples(data_, x, count_); }

float TWavBuffer::Peak() const {
  uint32_t top = 0;
  const float* d = data_;
  // For non-negative floats the bit patterns order like the values, so the largest masked pattern,
  // read back as a float, is the peak; e.g. -0.5 and 0.25 give 0.5. An empty buffer leaves 0,
  // which reads as 0.0f.
  for (int i = 0; i < count_; ++i) top = std::max(top, MagnitudeBits(d[i]));
  float peak;
  std::memcpy(&peak, &top, sizeof peak);
  return peak;
}

bool TWavBuffer::IsSilent() const {
  uint32_t any = 0;
  const float* d = data_;
  // Only the sign is dropped, so -0.0 counts as silent while any other bit pattern does not.
  for (int i = 0; i < count_; ++i) any |= MagnitudeBits(d[i]);
  return any == 0;
}

// ---- TEffect ----------------------------------------------------------------

void TEffect::ProcessTo(const TWavBuffer& src, TWavBuffer& dst) {
  dst.Assign(src);
  Process(dst);
}

void TEffect::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  // The effect's Process sees at most 1024 samples at a time; e.g. 2500 source samples run as
  // 1024, 1024 and 452. src is copied into the piece first, so it is never changed.
  alignas(64) float piece[kPieceFrames];
  TWavBuffer view;
  for (int done = 0; done < src.Count(); done += kPieceFrames) {
    const int n = std::min(kPieceFrames, src.Count() - done);
    std::memcpy(piece, src.Data() + done, static_cast<size_t>(n) * sizeof(float));
    view.Attach(piece, n);
    Process(view);
    // When dst is shorter, the processed samples past its end are dropped; a zero or negative
    // count adds nothing.
    const int add = std::min(n, dst.Count() - done);
    if (add > 0) AddSamples(dst.Data() + done, piece, add);
  }
}

}  // namespace tw::plug
