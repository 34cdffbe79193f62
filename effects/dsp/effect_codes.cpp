/*
 * Answers questions about a built-in type code from the code alone, with no type table.
 * FamilyOfCode maps a code's high byte onto the inclusive ranges in kFamilies. FamilyName reads
 * the same table the other way. The tail and buffer predicates test membership in fixed code
 * lists. No state changes after start-up, so the calls may run in any order.
 */
#include "effects/dsp/effect_codes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tw {

namespace {

// A linear scan over the whole list, so the lists need no order, and a duplicate entry changes no
// answer.
template <size_t N>
bool Holds(const std::array<int32_t, N>& codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::array<int32_t, 14> kIETailCodes = {0x1000, 0x1010, 0x1500, 0x1800, 0x1B00, 0x1D00, 0x2000,
                                                  0x2040, 0x2200, 0x2240, 0x2400, 0x2440, 0x3900, 0x3E00};

constexpr std::array<int32_t, 28> kIEBufferCodes = {
    0x0280, 0x0340, 0x0410, 0x1000, 0x1100, 0x1500, 0x1800, 0x1B00, 0x1D00, 0x2000,
    0x2040, 0x2200, 0x2240, 0x2400, 0x2440, 0x3010, 0x3100, 0x3110, 0x3400, 0x3480,
    0x3500, 0x3510, 0x3520, 0x3530, 0x3900, 0x3A00, 0x3E00, 0x6100};

constexpr std::array<int32_t, 29> kSEBothBufferCodes = {
    0x0280, 0x0340, 0x0350, 0x0410, 0x1000, 0x1500, 0x1510, 0x1800, 0x1810, 0x1B00,
    0x1D00, 0x2000, 0x2010, 0x2040, 0x2200, 0x2210, 0x2240, 0x2400, 0x2440, 0x3010,
    0x3400, 0x3480, 0x3500, 0x3510, 0x3520, 0x3530, 0x3A00, 0x3E00, 0x6100};

struct FamilyRange {
  int first;  // high bytes first..last
  int last;
  EffectFamily family;
  const char* name;
};

// The ranges are scanned in order and the first match wins. A new range that overlapped an old one
// would be hidden by it. A high byte in a gap, such as 0x05, maps to kUnknown.
constexpr FamilyRange kFamilies[] = {
    {0x00, 0x04, EffectFamily::kDynamics, "dynamics"},
    {0x06, 0x06, EffectFamily::kQualityChange, "quality change"},
    {0x08, 0x09, EffectFamily::kDistortion, "distortion"},
    {0x0C, 0x0C, EffectFamily::kTremolo, "tremolo"},
    {0x10, 0x11, EffectFamily::kReverb, "reverb"},
    {0x15, 0x15, EffectFamily::kEarlyEcho, "early echo"},
    {0x18, 0x1D, EffectFamily::kDelay, "delays"},
    {0x20, 0x24, EffectFamily::kModulation, "chorus, flanger and phaser"},
    {0x28, 0x28, EffectFamily::kPitchShift, "pitch shift"},
    {0x2E, 0x2E, EffectFamily::kRingModulation, "ring and frequency modulation"},
    {0x30, 0x32, EffectFamily::kEqualiser, "equalisers"},
    {0x34, 0x35, EffectFamily::kBandSplitter, "isolator and band splitter"},
    {0x38, 0x3C, EffectFamily::kFilter, "filters and wah"},
    {0x3E, 0x3E, EffectFamily::kEnhancer, "enhancer"},
    {0x40, 0x41, EffectFamily::kStereo, "surround and stereo control"},
    {0x50, 0x50, EffectFamily::kNoiseReduction, "noise reduction"},
    {0x58, 0x58, EffectFamily::kNoiseShaper, "noise shaper"},
    {0x60, 0x61, EffectFamily::kSimulation, "pick-up and analog simulation"},
    {0x70, 0x70, EffectFamily::kLoFi, "lo-fi"},
};

}  // namespace

EffectFamily FamilyOfCode(int32_t code) {
  if (code < 0 || code > 0xFFFF) return EffectFamily::kUnknown;
  // For example, 0x0340 gives 0x03 and so dynamics, and 0x4010 gives 0x40 and so stereo.
  const int high = code >> 8;
  for (const FamilyRange& r : kFamilies)
    if (high >= r.first && high <= r.last) return r.family;
  return EffectFamily::kUnknown;
}

// kUnknown has no row in the table, so it falls through to the empty string.
const char* FamilyName(EffectFamily family) {
  for (const FamilyRange& r : kFamilies)
    if (r.family == family) return r.name;
  return "";
}

bool IsIETailCode(int32_t code) { return Holds(kIETailCodes, code); }
bool IEOwnsBuffer(int32_t code) { return Holds(kIEBufferCodes, code); }
bool SEOwnsBothBuffers(int32_t code) { return Holds(kSEBothBufferCodes, code); }
// A single code owns only Buffer, so it is compared directly.
bool SEOwnsBufferOnly(int32_t code) { return code == 0x4010; }

}  // namespace tw
