/*
 * Maps system-effect codes to English long names through one lookup table, and builds the menu
 * list of codes and names in menu order once. SynthEffectTypes walks the menu's code list and asks
 * SynthEffectName for each name, so a menu code missing from the name table would get an empty
 * name.
 */
#include "plugins/common/layersynth/library/layer_effect_names.h"

#include <iterator>

namespace tw::layer {

namespace {

// One code with its long name; every code in the table is distinct, so the first match is the only
// one.
struct SynthEffectNameRow {
  int32_t Code;
  const char* Name;
};

// Names more codes than the menu offers: 0x2800, 0x3100, 0x3110, 0x3900, 0x3E00, 0x5000 and 0x5800
// have rows here but are absent from kSynthEffectCodes, so SynthEffectName still names them.
constexpr SynthEffectNameRow kSynthEffectNames[] = {
    {0x0000, "Amp"},
    {0x0100, "Gate"},
    {0x0180, "Expander"},
    {0x0190, "Expander LR"},
    {0x01A0, "Expander 2"},
    {0x01B0, "Expander 2 LR"},
    {0x0200, "Limiter"},
    {0x0210, "Limiter LR"},
    {0x0280, "Level Maximizer"},
    {0x0300, "Compressor"},
    {0x0310, "Compressor LR"},
    {0x0320, "Compressor 2"},
    {0x0330, "Compressor 2 LR"},
    {0x0340, "Compressor 3"},
    {0x0350, "Compressor 3 LR"},
    {0x0400, "Dynamics Change"},
    {0x0410, "Dynamics Change 2"},
    {0x0600, "Quality Change"},
    {0x0800, "Digital Distortion"},
    {0x0C00, "Tremolo"},
    {0x1000, "Reverb"},
    {0x1500, "Early Echo"},
    {0x1510, "Cross Early Echo"},
    {0x1800, "Delay"},
    {0x1810, "Cross Delay"},
    {0x1B00, "Delay LCR"},
    {0x1D00, "Channel Delay"},
    {0x2000, "Chorus"},
    {0x2010, "Cross Chorus"},
    {0x2040, "Chorus 2"},
    {0x2200, "Flanger"},
    {0x2210, "Cross Flanger"},
    {0x2240, "Flanger 2"},
    {0x2400, "Phaser"},
    {0x2440, "Phaser 2"},
    {0x2800, "Keyslide"},
    {0x2E00, "Ring Modulation"},
    {0x2E80, "Frequency Modulation"},
    {0x3000, "3Band Graphic Equalizer"},
    {0x3010, "8Band Graphic Equalizer"},
    {0x3100, "3Band Auto Equalizer"},
    {0x3110, "8Band Auto Equalizer"},
    {0x3200, "3Band Parametric Equalizer"},
    {0x3400, "3Band Graphic Isolater"},
    {0x3480, "3Band Parametric Isolater"},
    {0x3500, "Spliter"},
    {0x3510, "Spliter Hi"},
    {0x3520, "Spliter Mid"},
    {0x3530, "Spliter Lo"},
    {0x3800, "Filter"},
    {0x3900, "Resonance Filter"},
    {0x3A00, "Custom Filter"},
    {0x3C00, "Wow"},
    {0x3E00, "Enhanser"},
    {0x4000, "Surround"},
    {0x4010, "Surround 2"},
    {0x4100, "Stereo Controler"},
    {0x5000, "Noise Reduction"},
    {0x5800, "Noise Shaper"},
    {0x6100, "Analog Simulator"},
    {0x7000, "Simple Lo-Fi"},
};

// The program's system-effect list, in its menu order.
constexpr int32_t kSynthEffectCodes[] = {
    0x0000, 0x0100, 0x0180, 0x0190, 0x01A0, 0x01B0, 0x0200, 0x0210, 0x0280,
    0x0300, 0x0310, 0x0320, 0x0330, 0x0340, 0x0350, 0x0400, 0x0410, 0x0600,
    0x0800, 0x0C00, 0x1000, 0x1500, 0x1510, 0x1800, 0x1810, 0x1B00, 0x1D00,
    0x2000, 0x2010, 0x2040, 0x2200, 0x2210, 0x2240, 0x2400, 0x2440, 0x2E00,
    0x2E80, 0x3000, 0x3010, 0x3200, 0x3400, 0x3480, 0x3500, 0x3510, 0x3520,
    0x3530, 0x3800, 0x3A00, 0x3C00, 0x4000, 0x4010, 0x4100, 0x6100, 0x7000,
};

}  // namespace

// Linear search over the name table; a code with no row, a negative one for instance, gets an
// empty string.
std::string SynthEffectName(int32_t code) {
  for (const SynthEffectNameRow& r : kSynthEffectNames)
    if (r.Code == code) return r.Name;
  return std::string();
}

const EffectTypeList& SynthEffectTypes() {
  // Built on the first call through a function-local static, which the language initializes once
  // even when first calls race; every later call returns the same list.
  static const EffectTypeList list = [] {
    EffectTypeList l;
    for (int32_t code : kSynthEffectCodes) {
      l.Codes.push_back(code);
      l.Names.push_back(SynthEffectName(code));
    }
    return l;
  }();
  return list;
}

}  // namespace tw::layer
