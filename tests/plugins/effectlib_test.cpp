// The plug-ins' sample buffer and the DSP block base.

#include "plugins/common/effectlib/effectlib.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace tw::plug {
namespace {

// Copies the buffer's Count floats out of Data, so whole contents compare with one EXPECT_EQ
// against a literal list.
std::vector<float> Values(const TWavBuffer& b) { return std::vector<float>(b.Data(), b.Data() + b.Count()); }

// Sizes the buffer to the list first, then writes the values into whatever memory SetLength left
// it.
void Fill(TWavBuffer& b, std::initializer_list<float> v) {
  b.SetLength(static_cast<int>(v.size()));
  std::copy(v.begin(), v.end(), b.Data());
}

TEST(WavBuffer, FreeDataOnAttachedMemoryLeavesItToItsOwner) {
  std::vector<float> host{0.5f, -0.25f, 1.0f};
  TWavBuffer b;
  b.Attach(host.data(), 3);
  EXPECT_TRUE(b.Borrowed());
  // The attached buffer has no memory of its own, so scaling by 2 rewrites the host's vector: 0.5
  // becomes 1, -0.25 becomes -0.5 and 1 becomes 2.
  b.Scale(2.0f);  // works on the host's memory
  EXPECT_EQ(host, (std::vector<float>{1.0f, -0.5f, 2.0f}));
  b.FreeData();
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_FALSE(b.Borrowed());
  EXPECT_EQ(host, (std::vector<float>{1.0f, -0.5f, 2.0f}));
  // Destroying an attached buffer leaves the memory too.
  {
    // At the end of this scope c is destroyed while still attached; host[2] keeps its 2
    // afterwards.
    TWavBuffer c;
    c.Attach(host.data(), 3);
  }
  EXPECT_EQ(host[2], 2.0f);
}

TEST(WavBuffer, SetLengthWithTheSameLengthKeepsContentsAndBorrowedMemory) {
  TWavBuffer b;
  Fill(b, {1, 2, 3});
  float* data = b.Data();
  // The same length keeps the same pointer, so nothing is reallocated or cleared.
  b.SetLength(3);
  EXPECT_EQ(b.Data(), data);
  EXPECT_EQ(Values(b), (std::vector<float>{1, 2, 3}));

  std::vector<float> host{4, 5};
  b.Attach(host.data(), 2);
  const float src[2] = {7, 8};
  b.CopyFrom(src, 2);  // same length: written into the attached memory
  EXPECT_EQ(host, (std::vector<float>{7, 8}));
  b.SetLength(4);      // another length: owned memory of its own
  EXPECT_FALSE(b.Borrowed());
  EXPECT_NE(b.Data(), host.data());
  EXPECT_EQ(host, (std::vector<float>{7, 8}));
  // A length of zero leaves no data pointer at all.
  b.SetLength(0);
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(WavBuffer, PeakAndSilence) {
  struct Case {
    std::vector<float> samples;
    float peak;
    bool silent;
  };
  // Peak is the largest magnitude (-3.0 gives 3.0); an empty buffer and one holding only zeros,
  // -0.0 included, count as silent, while even 1e-30 counts as sound.
  const Case cases[] = {
      {{}, 0.0f, true},
      {{-0.5f, 0.25f}, 0.5f, false},
      {{0.0f, -0.0f, 0.0f}, 0.0f, true},
      {{1e-30f}, 1e-30f, false},
      {{0.1f, -3.0f, 2.0f, 0.0f, 0.5f, -0.5f, 1.0f, 2.5f, -2.9f}, 3.0f, false},
  };
  for (const Case& c : cases) {
    TWavBuffer b;
    b.CopyFrom(c.samples.data(), static_cast<int>(c.samples.size()));
    EXPECT_EQ(b.Peak(), c.peak);
    EXPECT_EQ(b.IsSilent(), c.silent);
  }
}

TEST(WavBuffer, ArithmeticRunsOverTheSamples) {
  TWavBuffer a, b;
  Fill(a, {1, 2, 3, 4});
  Fill(b, {0.5f, -1, 2, 0});
  a.Add(b);
  EXPECT_EQ(Values(a), (std::vector<float>{1.5f, 1, 5, 4}));
  a.AddScaled(b, 2.0f);
  EXPECT_EQ(Values(a), (std::vector<float>{2.5f, -1, 9, 4}));
  a.AddScaled(b, 1.0f);
  EXPECT_EQ(Values(a), (std::vector<float>{3, -2, 11, 4}));
  // Mix scales the receiver by the first factor and adds the other buffer times the second: 3 *
  // 0.5 + 0.5 * 2 = 2.5, and 11 * 0.5 + 2 * 2 = 9.5.
  a.Mix(b, 0.5f, 2.0f);
  EXPECT_EQ(Values(a), (std::vector<float>{2.5f, -3, 9.5f, 2}));
  a.Sub(b);
  EXPECT_EQ(Values(a), (std::vector<float>{2, -2, 7.5f, 2}));
  a.Scale(-0.5f);
  EXPECT_EQ(Values(a), (std::vector<float>{-1, 1, -3.75f, -1}));
  a.Zero();
  EXPECT_TRUE(a.IsSilent());
}

TEST(WavBuffer, AddScaledByZeroLeavesTheReceiverBitForBit) {
  TWavBuffer a, b;
  Fill(a, {1.0f, -0.0f, 3.0f});
  // A NaN in the receiver: EXPECT_EQ on vectors would fail against itself, so the check below
  // compares raw bytes.
  a.Data()[2] = std::nanf("");
  Fill(b, {INFINITY, 1.0f, 2.0f});  // 0 * inf would be NaN: it is never computed
  std::vector<float> before = Values(a);
  a.AddScaled(b, 0.0f);
  EXPECT_EQ(std::memcmp(a.Data(), before.data(), before.size() * sizeof(float)), 0);
}

// Only the first two samples of a are touched: 1 + 1 - 1 - 1 = 0, the last two stay 1; b.Add(a)
// then adds those two zeros and leaves b as it was.
TEST(WavBuffer, TwoBufferOperationsStopAtTheShorterBuffer) {
  TWavBuffer a, b;
  Fill(a, {1, 1, 1, 1});
  Fill(b, {1, 1});
  a.Add(b);
  a.Sub(b);
  a.Sub(b);
  EXPECT_EQ(Values(a), (std::vector<float>{0, 0, 1, 1}));
  b.Add(a);
  EXPECT_EQ(Values(b), (std::vector<float>{1, 1}));
}

TEST(WavBuffer, InterleavingRoundTrips) {
  const std::vector<float> inter{1, 10, 100, 2, 20, 200, 3, 30, 300};
  TWavBuffer ch[3];
  // Channel c takes every third sample starting at offset c, so ch[1] gets 10, 20, 30.
  for (int c = 0; c < 3; ++c) ch[c].Deinterleave(inter.data(), 3, c, 3);
  EXPECT_EQ(Values(ch[1]), (std::vector<float>{10, 20, 30}));
  std::vector<float> back(9, 0.0f);
  for (int c = 0; c < 3; ++c) ch[c].Interleave(back.data(), 3, c);
  EXPECT_EQ(back, inter);
  std::vector<float> copy(3);
  ch[2].CopyTo(copy.data());
  EXPECT_EQ(copy, (std::vector<float>{100, 200, 300}));
  TWavBuffer d;
  // Assign gives d its own memory holding a copy, not a view of ch[0].
  d.Assign(ch[0]);
  EXPECT_EQ(Values(d), Values(ch[0]));
  EXPECT_NE(d.Data(), ch[0].Data());
}

// A block that doubles, to see the base operations call Process.
class Doubler : public TEffect {
 public:
  // Counts every sample handed to Process, so a test can see how many samples the base passes
  // through.
  void Process(TWavBuffer& buf) override {
    buf.Scale(2.0f);
    processed += buf.Count();
  }
  int processed = 0;
};

TEST(Effect, TheBaseCopiesInProcessToAndAddsInProcessAdd) {
  TEffect base;
  // The base's threshold is 2 to the power -32.
  EXPECT_EQ(base.Threshold, std::ldexp(1.0f, -32));
  TWavBuffer src, dst;
  Fill(src, {1, -2, 3});
  Fill(dst, {10, 10, 10});
  base.ProcessTo(src, dst);
  EXPECT_EQ(Values(dst), (std::vector<float>{1, -2, 3}));
  EXPECT_EQ(Values(src), (std::vector<float>{1, -2, 3}));
  // ProcessAdd adds the unchanged source onto dst: {1, -2, 3} doubles to {2, -4, 6}.
  base.ProcessAdd(src, dst);
  EXPECT_EQ(Values(dst), (std::vector<float>{2, -4, 6}));
  EXPECT_EQ(Values(src), (std::vector<float>{1, -2, 3}));
  base.Clear();
  base.Process(src);
  EXPECT_EQ(Values(src), (std::vector<float>{1, -2, 3}));
}

TEST(Effect, ProcessAddRunsLongBuffersInPiecesAndLeavesTheSourceAlone) {
  Doubler d;
  const int n = 5000;  // several pieces
  TWavBuffer src, dst;
  src.SetLength(n);
  dst.SetLength(n);
  for (int i = 0; i < n; ++i) {
    src[i] = static_cast<float>(i);
    dst[i] = 1.0f;
  }
  // Whatever pieces the base cuts, each of the 5000 samples reaches Process once, and dst gains
  // twice the source (1 + 2i) while src keeps its values.
  d.ProcessAdd(src, dst);
  EXPECT_EQ(d.processed, n);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(src[i], static_cast<float>(i));
    ASSERT_EQ(dst[i], 1.0f + 2.0f * static_cast<float>(i));
  }
  d.ProcessTo(src, dst);
  // ProcessTo overwrites instead of adding: the last sample is 2 * 4999 = 9998.
  EXPECT_EQ(dst[n - 1], 2.0f * static_cast<float>(n - 1));
}

}  // namespace
}  // namespace tw::plug
