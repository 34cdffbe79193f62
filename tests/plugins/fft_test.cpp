// The plug-ins' FFT, both variants, against numpy's on seeded vectors of
// every length from 2 to 16384, and the properties the callers rely on:
// sign convention, scaling, natural order, work in place.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "plugins/common/fft/fft.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::plug {
namespace {

// The table test compares twiddle real parts with std::cos of this constant using EXPECT_EQ, so a
// value rounded differently here can break that exact equality even when the tables are right.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Builds the powers of two 2^1 to 2^14, which are 2 to 16384 and 14 lengths in all. Both loops of
// the numpy test call it, and inputs is indexed by position, so both loops must see the same
// order.
std::vector<int> Lengths() {
  std::vector<int> n;
  for (int k = 1; k <= 14; ++k) n.push_back(1 << k);
  return n;
}

// Gives the L2 relative error sqrt(sum|ours - ref*scale|^2 / sum|ref*scale|^2). ref holds
// interleaved re, im doubles and must hold at least 2 * ours.size() values. For example, ours {1,
// 0} against ref {1, 0.001} gives sqrt(1e-6 / 1.000001), about 1e-3.
template <class C>
double RelativeError(const std::vector<C>& ours, const std::vector<double>& ref, double scale = 1.0) {
  double err = 0.0, norm = 0.0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const double r = ref[2 * i] * scale, m = ref[2 * i + 1] * scale;
    err += (ours[i].re - r) * (ours[i].re - r) + (ours[i].im - m) * (ours[i].im - m);
    norm += r * r + m * m;
  }
  return std::sqrt(err / norm);
}

TEST(Fft, BothVariantsMatchNumpyFromTwoTo16384Points) {
  test::TempHome home;
  // Inputs: seeded complex vectors, rounded to single precision so that both
  // variants transform the very same numbers.
  std::vector<std::vector<TSComplex>> inputs;
  for (int n : Lengths()) {
    // Asks for 2n values, one re and one im per point, with the seed 1000 + n. Each length gets
    // its own noise, and the same noise on every run.
    const std::vector<float> v = test::SeededNoise(2 * static_cast<size_t>(n), 1000 + n, 1.0f);
    std::vector<TSComplex> x(static_cast<size_t>(n));
    std::vector<double> file(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[i] = {v[2 * i], v[2 * i + 1]};
      file[2 * i] = v[2 * i];
      file[2 * i + 1] = v[2 * i + 1];
    }
    inputs.push_back(x);
    // The same floats are widened to doubles for the script. RunModel is expected to leave
    // fft<n>.f64 and ifft<n>.f64 in the same home, and those files are read back below.
    ASSERT_TRUE(test::WriteValues(home.File("x" + std::to_string(n) + ".f64"), file));
  }
  ASSERT_EQ(test::RunModel("fft_ref.py", "'" + home.Path() + "'"), "ok");

  size_t index = 0;
  for (int n : Lengths()) {
    SCOPED_TRACE(n);
    // Walks inputs in the same Lengths() order in which they were pushed.
    const std::vector<TSComplex>& x = inputs[index++];
    const std::vector<double> fft = test::ReadValues<double>(home.File("fft" + std::to_string(n) + ".f64"));
    const std::vector<double> ifft = test::ReadValues<double>(home.File("ifft" + std::to_string(n) + ".f64"));
    ASSERT_EQ(fft.size(), 2 * static_cast<size_t>(n));

    TSFftTables tables;
    FftInitTables(tables, n);
    std::vector<TSComplex> s = x;
    // The data pointer is kept so the test can confirm the transform works in place and does not
    // reallocate.
    const TSComplex* before = s.data();
    FftForward(tables, s.data(), n);
    EXPECT_EQ(s.data(), before);
    EXPECT_LT(RelativeError(s, fft), 1e-5);
    s = x;
    // The single variant's inverse is held to numpy's ifft directly, so it carries numpy's 1/n.
    // The double variant's inverse is compared with n times that result instead.
    FftInverse(tables, s.data(), n);
    EXPECT_LT(RelativeError(s, ifft), 1e-5);
    FftFreeTables(tables);
    // After freeing, Size() must report 0.
    EXPECT_EQ(tables.Size(), 0);

    // The double tables take n + 1 twiddles and n bit-reversal entries.
    std::vector<TDComplex> twiddle(static_cast<size_t>(n) + 1);
    std::vector<int32_t> bitrev(static_cast<size_t>(n));
    DFftInitTables(twiddle.data(), bitrev.data(), n);
    std::vector<TDComplex> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) d[i] = {x[i].re, x[i].im};
    // back keeps an untransformed copy so the inverse can start from the original input.
    std::vector<TDComplex> back = d;
    DFftForward(d.data(), twiddle.data(), bitrev.data(), n);
    EXPECT_LT(RelativeError(d, fft), 1e-12);
    DFftInverse(back.data(), twiddle.data(), bitrev.data(), n);
    // scale = n because DFftInverse leaves out the 1/n.
    EXPECT_LT(RelativeError(back, ifft, n), 1e-12) << "n times numpy's ifft";
  }
}

TEST(Fft, TablesFollowTheCopyRule) {
  // n = 2 skips the quarter-period check, since n / 4 would be 0.
  for (int n : {2, 4, 8, 1024}) {
    std::vector<TDComplex> twiddle(static_cast<size_t>(n) + 1);
    std::vector<int32_t> bitrev(static_cast<size_t>(n));
    DFftInitTables(twiddle.data(), bitrev.data(), n);
    for (int i = 0; i <= n; ++i) {
      EXPECT_EQ(twiddle[i].re, std::cos(kTwoPi * i / n));
      if (n >= 4) {
        // A twiddle's imaginary part is the real part a quarter period on, because cos(2π(i +
        // n/4)/n) = -sin(2πi/n). For n = 8 and i = 1, twiddle[3].re = cos(3π/4) = -sin(π/4). The %
        // n wraps the index, so i = n reads n/4.
        EXPECT_EQ(twiddle[i].im, twiddle[(i + n / 4) % n].re) << "copied unchanged";
      }
      EXPECT_NEAR(twiddle[i].im, -std::sin(kTwoPi * i / n), 1e-15);
    }
    // Bit reversal undoes itself, so applying it twice gives back every index.
    for (int l = 0; l < n; ++l) EXPECT_EQ(bitrev[bitrev[l]], l);
  }
  std::vector<TDComplex> twiddle(9);
  std::vector<int32_t> bitrev(8);
  DFftInitTables(twiddle.data(), bitrev.data(), 8);
  // With 3 bits, 1 = 001 becomes 100 = 4 and 3 = 011 becomes 110 = 6.
  EXPECT_EQ(bitrev, (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

TEST(Fft, ImpulseToneAndRoundTrip) {
  const int n = 64;
  TSFftTables tables;
  FftInitTables(tables, n);
  std::vector<TDComplex> twiddle(n + 1);
  std::vector<int32_t> bitrev(n);
  DFftInitTables(twiddle.data(), bitrev.data(), n);

  // A unit impulse at 0: 1 + 0i in every bin (the imaginary parts within
  // the rounding of cos(pi / 2)).
  std::vector<TSComplex> s(n, {0.0f, 0.0f});
  s[0] = {1.0f, 0.0f};
  FftForward(tables, s.data(), n);
  for (const TSComplex& c : s) {
    EXPECT_EQ(c.re, 1.0f);
    EXPECT_NEAR(c.im, 0.0f, 1e-15);
  }
  // Two points: the sum and the difference.
  TSFftTables two;
  FftInitTables(two, 2);
  // The expected bins work out as (3+1i) + (1-2i) = 4 - 1i and (3+1i) - (1-2i) = 2 + 3i.
  TSComplex pair[2] = {{3.0f, 1.0f}, {1.0f, -2.0f}};
  FftForward(two, pair, 2);
  EXPECT_EQ(pair[0].re, 4.0f);
  EXPECT_EQ(pair[0].im, -1.0f);
  EXPECT_EQ(pair[1].re, 2.0f);
  EXPECT_EQ(pair[1].im, 3.0f);
  // e^(2 pi i m j / n): n in bin m, 0 elsewhere.
  const int m = 5;
  std::vector<TDComplex> d(n);
  // A tone with a positive exponent lands in bin +m with height n = 64. That shows the forward
  // transform uses e^(-2πijk/n).
  for (int j = 0; j < n; ++j) d[j] = {std::cos(kTwoPi * m * j / n), std::sin(kTwoPi * m * j / n)};
  DFftForward(d.data(), twiddle.data(), bitrev.data(), n);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(d[k].re, k == m ? n : 0.0, 1e-11) << k;
    EXPECT_NEAR(d[k].im, 0.0, 1e-11) << k;
  }
  // Forward then inverse: the input again (single), n times it (double).
  const std::vector<float> v = test::SeededNoise(2 * n, 7, 1.0f);
  for (int i = 0; i < n; ++i) s[i] = {v[2 * i], v[2 * i + 1]};
  const std::vector<TSComplex> in = s;
  FftForward(tables, s.data(), n);
  // The single round trip gives back the input, so the 1/n is in FftInverse.
  FftInverse(tables, s.data(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(s[i].re, in[i].re, 1e-6);
    EXPECT_NEAR(s[i].im, in[i].im, 1e-6);
  }
  for (int i = 0; i < n; ++i) d[i] = {v[2 * i], v[2 * i + 1]};
  DFftForward(d.data(), twiddle.data(), bitrev.data(), n);
  DFftInverse(d.data(), twiddle.data(), bitrev.data(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(d[i].re, n * static_cast<double>(v[2 * i]), 1e-12);
    EXPECT_NEAR(d[i].im, n * static_cast<double>(v[2 * i + 1]), 1e-12);
  }
}

TEST(Fft, TheOutsideLibraryIsAbsentAndTablesOfAnotherLengthTransformNothing) {
  // With the outside library absent, NspAvailable stays false after loading.
  NspFftLoad();
  EXPECT_FALSE(NspAvailable());
  NspFftUnload();
  TSFftTables tables;
  std::vector<TSComplex> s(16, {1.0f, 2.0f});
  // A default-built table set has no length, and the transform must leave s untouched.
  FftForward(tables, s.data(), 16);  // no tables
  FftInitTables(tables, 8);
  // Tables built for 8 points given 16 must also leave s untouched. The loop below checks both
  // calls.
  FftForward(tables, s.data(), 16);  // tables of 8 points
  for (const TSComplex& c : s) {
    EXPECT_EQ(c.re, 1.0f);
    EXPECT_EQ(c.im, 2.0f);
  }
  // Room made beforehand: filling for shorter lengths keeps the memory.
  tables.Reserve(1024);
  tables.Init(1024);
  const TSComplex* twiddle = tables.Twiddle();
  tables.Init(256);
  tables.Init(1024);
  // After Reserve(1024), filling for 256 and then 1024 keeps the same twiddle memory.
  EXPECT_EQ(tables.Twiddle(), twiddle);
}

}  // namespace
}  // namespace tw::plug
