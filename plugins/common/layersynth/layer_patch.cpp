/*
 * Fills, checks and copies the layered synth's state block. The default setters write into the
 * live block with relaxed stores, one field at a time; DefaultEnvelope builds a plain record
 * first, and SetEnvelope then copies it in byte by byte. Whole-block reads and writes are handed
 * to the block-image routines, while effect records are moved field by field in layout order.
 * CheckLayerPatch writes its clamped bytes with plain stores, unlike the setters.
 */
#include "plugins/common/layersynth/layer_patch.h"

#include <algorithm>
#include <cstring>

#include "platform/os/byte_io.h"
#include "plugins/common/layersynth/block_image.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

namespace {

// The parameter bytes of the four layers, in block order.
uint8_t* LayerBytes(TLayerSynthPatch& p) { return reinterpret_cast<uint8_t*>(p.Layers); }
// The four layers are 292 bytes each, 1168 in all, and run without gaps from byte 4 (the layout is
// asserted in the header).
constexpr size_t kLayerBytes = sizeof(TSynthLayerParams) * kLayers;

// MasterLevel, Poly, PBRange and MasterTune lie next to each other at 1172..1175. Effect1 starts
// right after, at 1176, so the four master bytes end exactly there.
uint8_t* MasterBytes(TLayerSynthPatch& p) { return &p.MasterLevel; }
constexpr int kMasterBytes = 4;

// Level, PWM, Detune and Transpose start at their centre of 64. Wave, Sync and portamento start at
// 0. Only the on byte differs between oscillators.
void SetOsc(TOscParams& o, uint8_t on) {
  StoreRelaxed(o.On, on);
  StoreRelaxed(o.Wave, uint8_t{0});
  StoreRelaxed(o.Level, uint8_t{64});
  StoreRelaxed(o.PWM, uint8_t{64});
  StoreRelaxed(o.Sync, uint8_t{0});
  StoreRelaxed(o.Detune, uint8_t{64});
  StoreRelaxed(o.Transpose, uint8_t{64});
  StoreRelaxed(o.PrtmntTime, uint8_t{0});
  SetEnvelope(o.LevelADSR, EnvForm::Level);
  SetEnvelope(o.PitchADSR, EnvForm::Bipolar);
  SetLfo(o.PitchLFO);
}

}  // namespace

// The reads follow the record's own order: On, 3 pad bytes, the type, 16 parameters, then the
// 604-byte tail. That is 1 + 3 + 4 + 64 + 604 = 676 bytes.
void ReadEffectRecord(ByteReader& r, EffectRecord& e) {
  r.U8(e.On);
  r.Bytes(e.Pad, sizeof e.Pad);
  r.I32(e.EffectType);
  for (int32_t& v : e.P) r.I32(v);
  r.Bytes(e.Tail, sizeof e.Tail);
}

// Relaxed loads are used because the record may be the live one, which the effect editor and the
// audio side write while this runs.
void WriteEffectRecord(ByteWriter& w, const EffectRecord& e) {
  w.U8(LoadRelaxed(e.On));
  for (const uint8_t& b : e.Pad) w.U8(LoadRelaxed(b));
  w.I32(LoadRelaxed(e.EffectType));
  for (const int32_t& v : e.P) w.I32(LoadRelaxed(v));
  for (const uint8_t& b : e.Tail) w.U8(LoadRelaxed(b));
}

// TEnvParams is 16 single bytes with no padding. A byte-wise relaxed copy therefore covers every
// field.
void SetEnvelope(TEnvParams& e, EnvForm form, uint8_t attack) {
  const TEnvParams d = DefaultEnvelope(form, attack);
  const uint8_t* from = reinterpret_cast<const uint8_t*>(&d);
  uint8_t* to = reinterpret_cast<uint8_t*>(&e);
  for (size_t i = 0; i < sizeof d; ++i) StoreRelaxed(to[i], from[i]);
}

void SetLfo(TLfoParams& l) {
  for (uint8_t* b : {&l.Wave, &l.Phase, &l.Depth1, &l.Depth2, &l.Pitch}) StoreRelaxed(*b, uint8_t{0});
}

void SetDefaultFilter(TFilterParams& f, uint8_t attack) {
  StoreRelaxed(f.On, uint8_t{0});
  StoreRelaxed(f.Cutoff, uint8_t{128});
  StoreRelaxed(f.Reso, uint8_t{0});
  SetEnvelope(f.CutoffADSR, EnvForm::Bipolar, attack);
  SetLfo(f.CutoffLFO);
  SetEnvelope(f.ResoADSR, EnvForm::Bipolar, attack);
  SetLfo(f.ResoLFO);
}

void SetDefaultPan(TPanParams& pan) {
  SetEnvelope(pan.LR, EnvForm::LR);
  SetLfo(pan.LRLfo);
  SetEnvelope(pan.FR, EnvForm::FR);
  SetLfo(pan.FRLfo);
  SetEnvelope(pan.C, EnvForm::Zero);
  SetEnvelope(pan.SC, EnvForm::Zero);
  SetEnvelope(pan.SW, EnvForm::Zero);
}

void SetNoEffect(EffectRecord& e) {
  StoreRelaxed(e.On, uint8_t{0});
  StoreRelaxed(e.EffectType, int32_t{-1});
}

// For example, with attack 24: Level gives L = 64, 64, 64, 0 and T = 24, 24, 24, 24. LR gives all
// L 64 with T1 0. FR gives all L 128 with T1 0. Zero gives all L 0 with T1 0. Bipolar keeps all L
// at 64 with T1 = attack. Every sensitivity is 64.
TEnvParams DefaultEnvelope(EnvForm form, uint8_t levelAttack) {
  TEnvParams e;
  uint8_t level = 64, last = 64, attack = levelAttack;
  switch (form) {
    case EnvForm::Bipolar: break;
    case EnvForm::Level: last = 0; break;
    case EnvForm::LR: attack = 0; break;
    case EnvForm::FR: level = last = 128; attack = 0; break;
    case EnvForm::Zero: level = last = 0; attack = 0; break;
  }
  for (int k = 0; k < 4; ++k) {
    e.L[k] = k == 3 ? last : level;
    e.LevelSens[k] = 64;
    e.T[k] = k == 0 ? attack : 24;
    e.TimeSens[k] = 64;
  }
  return e;
}

bool ReadLayerPatch(const void* data, size_t size, TLayerSynthPatch& out) {
  return ReadBlockImage(data, size, out);
}

void WriteLayerPatch(const TLayerSynthPatch& patch, uint8_t out[kLayerPatchSize]) { WriteBlockImage(patch, out); }

void CheckLayerPatch(TLayerSynthPatch& patch) {
  uint8_t* layers = LayerBytes(patch);
  // Any byte above 128 becomes 128 (200 → 128); bytes 0..128 are left as they are.
  for (size_t i = 0; i < kLayerBytes; ++i) layers[i] = std::min<uint8_t>(layers[i], 128);
  uint8_t* master = MasterBytes(patch);
  for (int i = 0; i < kMasterBytes; ++i) master[i] = std::min<uint8_t>(master[i], 128);
  // A Mix Mode of -3 or 6 becomes 1. Values 0..5 are kept.
  if (patch.MixMode < 0 || patch.MixMode >= kMixModes) patch.MixMode = 1;
}

void WriteDefaultLayerPatch(TLayerSynthPatch& p) {
  StoreRelaxed(p.On, uint8_t{0});
  for (uint8_t& b : p.Reserved) StoreRelaxed(b, uint8_t{0});
  for (int l = 0; l < kLayers; ++l) {
    TSynthLayerParams& layer = p.Layers[l];
    // Only layer 0 starts switched on, and each layer's first oscillator is on.
    StoreRelaxed(layer.On, static_cast<uint8_t>(l == 0 ? 128 : 0));
    SetOsc(layer.Osc1, 128);
    SetOsc(layer.Osc2, 0);
    SetOsc(layer.AM, 0);
    TFMParams& fm = layer.FM;
    StoreRelaxed(fm.On, uint8_t{0});
    StoreRelaxed(fm.Wave, uint8_t{0});
    StoreRelaxed(fm.Level, uint8_t{64});
    StoreRelaxed(fm.Detune, uint8_t{0});
    StoreRelaxed(fm.Phase, uint8_t{0});
    SetEnvelope(fm.LevelADSR, EnvForm::Level);
    SetDefaultFilter(layer.Filter, kKalvexAttack);
    SetDefaultPan(layer.Pan);
  }
  StoreRelaxed(p.MasterLevel, uint8_t{64});
  StoreRelaxed(p.Poly, uint8_t{128});
  StoreRelaxed(p.PBRange, uint8_t{21});
  StoreRelaxed(p.MasterTune, uint8_t{64});
  SetNoEffect(p.Effect1);
  SetNoEffect(p.Effect2);
  StoreRelaxed(p.MixMode, int32_t{1});
}

}  // namespace tw::layer
