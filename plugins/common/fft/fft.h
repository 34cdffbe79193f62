#pragma once
// The effect plug-ins' radix-2 complex fast Fourier transform, in two
// variants:
//
// - single precision (TSComplex), for Panwise's stereo-image processor and
//   Bandwell's response graph. The signal-processing library whose FFT would
//   take its place when present does not exist on this platform, so
//   NspAvailable stays false and our own transform always runs;
// - double precision (TDComplex), for Specsieve's filter design and fast
//   convolution; the caller owns its tables.
//
// Both transform n points in place (n a power of two, at least 2), natural
// order in and out, with the sign convention e^(-2 pi i jk / n): the forward
// transform is unscaled, the single inverse is scaled by 1/n, the double
// inverse is not (it gives n times the true inverse).
//
// Tables for n points: twiddle[i].re = cos(2 pi i / n) for i = 0 .. n, and
// twiddle[i].im = twiddle[(i + n/4) mod n].re copied as it stands (which is
// -sin(2 pi i / n); for n = 2, which has no whole quarter turn, it is 0);
// bitrev[l] = l with its low log2 n bits reversed.
//
// Every transform runs in place on the caller's array (the decimation-in-
// frequency butterflies write back where they read, and the bit-reversed
// order is undone by swaps), so no transform allocates anything: the audio
// side may call them. Only making tables allocates.
//
// Every owner of single-precision tables keeps its own set (TSFftTables), so
// that owners of different transform lengths may live in one process (the
// tests link Panwise's and Bandwell's code together).

#include <cstdint>
#include <vector>

namespace tw::plug {

struct TSComplex {
  float re;
  float im;
};
struct TDComplex {
  double re;
  double im;
};
static_assert(sizeof(TSComplex) == 8 && sizeof(TDComplex) == 16);

// ---- single precision --------------------------------------------------------

// Whether the outside signal-processing library's FFT is in use: never here.
bool NspAvailable();
// Looks for the outside library: it is absent on this platform, so this only
// leaves NspAvailable false; NspFftUnload has nothing to release.
void NspFftLoad();
void NspFftUnload();

// One set of single-precision tables, for one transform length at a time.
class TSFftTables {
 public:
  // Makes room for tables of up to n points, so that later Init calls up to
  // that length allocate nothing.
  void Reserve(int n);
  // Fills the tables for n points (allocating only beyond the room made).
  void Init(int n);
  // Releases the tables and their room.
  void Free();
  // The length the tables were filled for (0: none).
  int Size() const { return n_; }

  const TSComplex* Twiddle() const { return twiddle_.data(); }
  const int32_t* BitRev() const { return bitrev_.data(); }

 private:
  std::vector<TSComplex> twiddle_;
  std::vector<int32_t> bitrev_;
  int n_ = 0;
};

// The routines by their usual names, on the owner's table set.
void FftInitTables(TSFftTables& tables, int n);
void FftFreeTables(TSFftTables& tables);
// Forward transform of data[0 .. n), in place, unscaled. Does nothing when the
// tables are not filled for n.
void FftForward(const TSFftTables& tables, TSComplex* data, int n);
// Inverse transform, in place, scaled by 1/n.
void FftInverse(const TSFftTables& tables, TSComplex* data, int n);

// ---- double precision ----------------------------------------------------------

// Fills the caller's twiddle (n + 1 entries) and bitrev (n entries) arrays.
void DFftInitTables(TDComplex* twiddle, int32_t* bitrev, int n);
// Forward transform of data[0 .. n), in place, unscaled.
void DFftForward(TDComplex* data, const TDComplex* twiddle, const int32_t* bitrev, int n);
// Inverse transform, in place, NOT scaled: n times the true inverse.
void DFftInverse(TDComplex* data, const TDComplex* twiddle, const int32_t* bitrev, int n);

// log2 n for a power of two n >= 1 (halving until 1); 0 for n < 2.
int FftStages(int n);

}  // namespace tw::plug
