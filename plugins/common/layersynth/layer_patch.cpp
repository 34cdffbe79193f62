#include "plugins/common/layersynth/layer_patch.h"

#include <algorithm>
#include <cstring>

#include "platform/os/byte_io.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

namespace {

// The parameter bytes of the four layers, in block order.
uint8_t* LayerBytes(TLayerSynthPatch& p) { return reinterpret_cast<uint8_t*>(p.Layers); }
const uint8_t* LayerBytes(const TLayerSynthPatch& p) { return reinterpret_cast<const uint8_t*>(p.Layers); }
constexpr size_t kLayerBytes = sizeof(TSynthLayerParams) * kLayers;

uint8_t* MasterBytes(TLayerSynthPatch& p) { return &p.MasterLevel; }
constexpr int kMasterBytes = 4;

void ReadRecord(ByteReader& r, EffectRecord& e) {
  r.U8(e.On);
  r.Bytes(e.Pad, sizeof e.Pad);
  r.I32(e.EffectType);
  for (int32_t& v : e.P) r.I32(v);
  r.Bytes(e.Tail, sizeof e.Tail);
}

void WriteRecord(ByteWriter& w, const EffectRecord& e) {
  w.U8(LoadRelaxed(e.On));
  for (const uint8_t& b : e.Pad) w.U8(LoadRelaxed(b));
  w.I32(LoadRelaxed(e.EffectType));
  for (const int32_t& v : e.P) w.I32(LoadRelaxed(v));
  for (const uint8_t& b : e.Tail) w.U8(LoadRelaxed(b));
}

void SetEnvelope(TEnvParams& e, EnvForm form) {
  const TEnvParams d = DefaultEnvelope(form);
  const uint8_t* from = reinterpret_cast<const uint8_t*>(&d);
  uint8_t* to = reinterpret_cast<uint8_t*>(&e);
  for (size_t i = 0; i < sizeof d; ++i) StoreRelaxed(to[i], from[i]);
}

void SetLfo(TLfoParams& l) {
  for (uint8_t* b : {&l.Wave, &l.Phase, &l.Depth1, &l.Depth2, &l.Pitch}) StoreRelaxed(*b, uint8_t{0});
}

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

TEnvParams DefaultEnvelope(EnvForm form) {
  TEnvParams e;
  uint8_t level = 64, last = 64, attack = 24;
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
  if (data == nullptr || size != static_cast<size_t>(kLayerPatchSize)) return false;
  ByteReader r(data, size);
  TLayerSynthPatch p;
  r.U8(p.On);
  r.Bytes(p.Reserved, sizeof p.Reserved);
  r.Bytes(LayerBytes(p), kLayerBytes);
  r.Bytes(MasterBytes(p), kMasterBytes);
  ReadRecord(r, p.Effect1);
  ReadRecord(r, p.Effect2);
  r.I32(p.MixMode);
  if (!r.Ok()) return false;
  out = p;
  return true;
}

void WriteLayerPatch(const TLayerSynthPatch& patch, uint8_t out[kLayerPatchSize]) {
  ByteWriter w;
  w.U8(LoadRelaxed(patch.On));
  for (const uint8_t& b : patch.Reserved) w.U8(LoadRelaxed(b));
  const uint8_t* layers = LayerBytes(patch);
  for (size_t i = 0; i < kLayerBytes; ++i) w.U8(LoadRelaxed(layers[i]));
  for (const uint8_t* b : {&patch.MasterLevel, &patch.Poly, &patch.PBRange, &patch.MasterTune}) {
    w.U8(LoadRelaxed(*b));
  }
  WriteRecord(w, patch.Effect1);
  WriteRecord(w, patch.Effect2);
  w.I32(LoadRelaxed(patch.MixMode));
  std::memcpy(out, w.Data().data(), std::min(w.Size(), static_cast<size_t>(kLayerPatchSize)));
}

void CheckLayerPatch(TLayerSynthPatch& patch) {
  uint8_t* layers = LayerBytes(patch);
  for (size_t i = 0; i < kLayerBytes; ++i) layers[i] = std::min<uint8_t>(layers[i], 128);
  uint8_t* master = MasterBytes(patch);
  for (int i = 0; i < kMasterBytes; ++i) master[i] = std::min<uint8_t>(master[i], 128);
  if (patch.MixMode < 0 || patch.MixMode >= kMixModes) patch.MixMode = 1;
}

void WriteDefaultLayerPatch(TLayerSynthPatch& p) {
  StoreRelaxed(p.On, uint8_t{0});
  for (uint8_t& b : p.Reserved) StoreRelaxed(b, uint8_t{0});
  for (int l = 0; l < kLayers; ++l) {
    TSynthLayerParams& layer = p.Layers[l];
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
    TFilterParams& f = layer.Filter;
    StoreRelaxed(f.On, uint8_t{0});
    StoreRelaxed(f.Cutoff, uint8_t{128});
    StoreRelaxed(f.Reso, uint8_t{0});
    SetEnvelope(f.CutoffADSR, EnvForm::Bipolar);
    SetLfo(f.CutoffLFO);
    SetEnvelope(f.ResoADSR, EnvForm::Bipolar);
    SetLfo(f.ResoLFO);
    TPanParams& pan = layer.Pan;
    SetEnvelope(pan.LR, EnvForm::LR);
    SetLfo(pan.LRLfo);
    SetEnvelope(pan.FR, EnvForm::FR);
    SetLfo(pan.FRLfo);
    SetEnvelope(pan.C, EnvForm::Zero);
    SetEnvelope(pan.SC, EnvForm::Zero);
    SetEnvelope(pan.SW, EnvForm::Zero);
  }
  StoreRelaxed(p.MasterLevel, uint8_t{64});
  StoreRelaxed(p.Poly, uint8_t{128});
  StoreRelaxed(p.PBRange, uint8_t{21});
  StoreRelaxed(p.MasterTune, uint8_t{64});
  for (EffectRecord* e : {&p.Effect1, &p.Effect2}) {
    StoreRelaxed(e->On, uint8_t{0});
    StoreRelaxed(e->EffectType, int32_t{-1});
  }
  StoreRelaxed(p.MixMode, int32_t{1});
}

}  // namespace tw::layer
